#pragma once
// What every end-to-end test needs: where the programs are, and the text of a file.
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quillon::test {

inline const std::string kBin = QUILLON_BIN_DIR;
inline const std::string kTool = kBin + "/quillon-tool";
inline const std::string kFlash = kBin + "/quillon-flash";
inline const std::string kDevsim = kBin + "/quillon-devsim";
inline const std::string kHexgen = kBin + "/quillon-hexgen";

// The whole file; empty when it cannot be read.
inline std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The lines of a text, without their line ends.
inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// A case's description as a test name: its letters and digits only.
struct NameOfCase {
    template <typename Param>
    std::string operator()(const Param& param) const
    {
        std::string name;
        for (const char* p = param.param.name; *p; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
        return name;
    }
};

}  // namespace quillon::test
