#include "flash/DryRun.h"

#include <algorithm>
#include <vector>

#include "flash/ExitStatus.h"
#include "flash/FileCheck.h"
#include "image/HexLoader.h"
#include "image/HexText.h"
#include "image/PageAssembler.h"

namespace quillon {

namespace {

// Pages written at once: the text of every page passes through one buffer of this many
// lines, in a few large writes.
constexpr std::size_t kPagesPerWrite = 128;
constexpr std::size_t kLineSize = kPageTextSize + 1;

void WritePages(const std::vector<ImagePage>& pages, std::ostream& out)
{
    std::vector<char> text(std::min(pages.size(), kPagesPerWrite) * kLineSize);
    for (std::size_t first = 0; first < pages.size(); first += kPagesPerWrite) {
        const std::size_t count = std::min(kPagesPerWrite, pages.size() - first);
        char* line = text.data();
        for (std::size_t i = first; i < first + count; ++i, line += kLineSize) {
            WritePageText(pages[i].Address, pages[i].Data.data(), line);
            line[kPageTextSize] = '\n';
        }
        out.write(text.data(), static_cast<std::streamsize>(count * kLineSize));
    }
}

}  // namespace

int RunDryRun(const std::string& file, std::ostream& out, std::ostream& err)
{
    // The pages are kept, not the text: the check made as the file is read cuts the same
    // pages that a transfer would, and nothing is printed of a refused image.
    const HexFileLoad load = LoadHexFile(file, HexFileKeeps::Pages);
    if (load.Result != HexFileLoad::Outcome::Loaded) {
        err << "quillon-flash: " << FileRefusal(file, load) << "\n";
        return kExitFileError;
    }
    WritePages(load.Pages, out);
    err << "quillon-flash: " << file << ": " << load.Pages.size() << " pages, " << load.Check.DataBytes
        << " data bytes, page addresses " << FormatHex(load.Check.FirstPageAddress) << " to "
        << FormatHex(load.Check.LastPageAddress) << "\n";
    return kExitDone;
}

}  // namespace quillon
