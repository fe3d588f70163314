/*
 * Loads a HEX file and writes its page texts without using a port. LoadHexFile decides whether the
 * file will do; each refusal becomes one line on err and kExitFileError. For a loaded file the
 * pages go to out, one per line, and the closing summary goes to err, so that out holds page texts
 * alone and can be piped or compared.
 */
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
        return kExitFileError;
    case HexFileLoad::Outcome::Missing:
        err << who << text::kNoFileOfThisName << " (it cannot be opened for reading)\n";
        return kExitFileError;
    case HexFileLoad::Outcome::Invalid:
        err << who << load.Check.Refusal << "\n";
        return kExitFileError;
    case HexFileLoad::Outcome::Loaded:
        break;
    }

    // The load check has refused every image whose transfer would stop at a record.
    std::uint32_t sent = 0;
    AssembleEveryPage(load.Bytes.data(), load.Bytes.data() + load.Bytes.size(), [&](const PageAssembly& page) {
        // A page without data is neither written nor counted, so the summary's page count equals
        // the lines on out.
        if (page.PageHoldsData) {
            out.write(page.PageText.data(), static_cast<std::streamsize>(page.PageText.size()));
            out << '\n';
            ++sent;
        }
        return true;
    });
    err << who << sent << " pages, " << load.Check.DataBytes << " data bytes, page addresses "
        << FormatHex(load.Check.FirstPageAddress) << " to " << FormatHex(load.Check.LastPageAddress) << "\n";
    return kExitDone;
}

}  // namespace quillon
