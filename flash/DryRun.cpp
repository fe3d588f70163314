/*
 * Loads the HEX file and, without opening a port, writes the text of each page that holds data to
 * `out`. Both the refusal and the closing summary go to `err`, so `out` can be redirected and
 * holds page texts alone. A refused file returns before anything is written to `out`.
 */
#include "flash/DryRun.h"

#include "flash/ExitStatus.h"
#include "flash/FileCheck.h"
#include "image/HexLoader.h"
#include "image/HexText.h"
#include "image/PageAssembler.h"

namespace quillon {

int RunDryRun(const std::string& file, std::ostream& out, std::ostream& err)
{
    HexFileLoad load = LoadHexFile(file);
    if (load.Result != HexFileLoad::Outcome::Loaded) {
        err << "quillon-flash: " << FileRefusal(file, load) << "\n";
        return kExitFileError;
    }

    // The load check has refused every image whose transfer would stop at a record.
    std::uint32_t sent = 0;
    AssembleEveryPage(load.Bytes.data(), load.Bytes.data() + load.Bytes.size(), [&](const PageAssembly& page) {
        if (page.PageHoldsData) {
            out.write(page.PageText.data(), static_cast<std::streamsize>(page.PageText.size()));
            out << '\n';
            ++sent;
        }
        return true;
    });
    err << "quillon-flash: " << file << ": " << sent << " pages, " << load.Check.DataBytes
        << " data bytes, page addresses " << FormatHex(load.Check.FirstPageAddress) << " to "
        << FormatHex(load.Check.LastPageAddress) << "\n";
    return kExitDone;
}

}  // namespace quillon
