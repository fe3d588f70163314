#pragma once
// A parameterized test's case named by its description (a `name` member): its letters and
// digits only, as GoogleTest wants a name.
#include <cctype>
#include <string>

namespace quillon::test {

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
