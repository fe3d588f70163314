#include "tools/flash/DryRun.h"

#include "image/HexLoader.h"
#include "image/HexText.h"
#include "image/PageAssembler.h"
#include "platform/Texts.h"
#include "tools/flash/ExitStatus.h"

namespace quillon {

int RunDryRun(const std::string& file, std::ostream& out, std::ostream& err)
{
    const std::string who = "quillon-flash: " + file + ": ";
    HexFileLoad load = LoadHexFile(file);
    switch (load.Result) {
    case HexFileLoad::Outcome::BadName:
        err << who << text::kErrorInFilename << " (the name must end in \".hex\")\n";
        return kExitFailed;
    case HexFileLoad::Outcome::Missing:
        err << who << text::kNoFileOfThisName << " (it cannot be opened for reading)\n";
        return kExitFailed;
    case HexFileLoad::Outcome::Invalid:
        err << who << load.Check.Refusal << "\n";
        return kExitFailed;
    case HexFileLoad::Outcome::Loaded:
        break;
    }

    std::uint32_t sent = 0;
    bool damaged = false;
    AssembleEveryPage(load.Bytes.data(), load.Bytes.data() + load.Bytes.size(), [&](const PageAssembly& page) {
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
        return kExitFailed;
    }
    err << who << sent << " pages, " << load.Check.DataBytes << " data bytes, page addresses "
        << FormatHex(load.Check.FirstPageAddress) << " to " << FormatHex(load.Check.LastPageAddress) << "\n";
    return kExitDone;
}

}  // namespace quillon
