#include "tools/flash/DryRun.h"

#include <cstdio>

#include "app/UpgradeState.h"
#include "image/HexLoader.h"
#include "image/PageAssembler.h"

namespace quillon {

namespace {
std::string Hex4(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value & 0xFFFFu);
    return text;
}
}  // namespace

int RunDryRun(const std::string& file, std::ostream& out, std::ostream& err)
{
    const std::string who = "quillon-flash: " + file + ": ";
    HexFileLoad load = LoadHexFile(file);
    switch (load.Result) {
    case HexFileLoad::Outcome::BadName:
        err << who << "Error in Filename (the name must end in \".hex\")\n";
        return 1;
    case HexFileLoad::Outcome::Missing:
        err << who << "No file of this name (it cannot be opened for reading)\n";
        return 1;
    case HexFileLoad::Outcome::Invalid:
        err << who << load.Check.Refusal << "\n";
        return 1;
    case HexFileLoad::Outcome::Loaded:
        break;
    }

    std::uint32_t sent = 0;
    bool damaged = false;
    AssembleEveryPage(load.Bytes.data(), load.Bytes.data() + load.Bytes.size(), [&](const UpgradeState& page) {
        if (page.ChecksumError) {
            damaged = true;
            return false;
        }
        if (page.PageHoldsData) {
            out.write(page.PageText.data(), static_cast<std::streamsize>(page.PageText.size()));
            out << '\n';
            ++sent;
        }
        return true;
    });
    if (damaged) {
        err << who << "line " << load.Check.FirstChecksumErrorLine
            << ": the record's checksum does not match; the upgrade would stop after " << sent << " of "
            << load.Check.Pages << " pages\n";
        return 1;
    }
    err << who << sent << " pages, " << load.Check.DataBytes << " data bytes, page addresses "
        << Hex4(load.Check.FirstPageAddress) << " to " << Hex4(load.Check.LastPageAddress) << "\n";
    return 0;
}

}  // namespace quillon
