/*
 * Writes the stored pages as Intel HEX text. The map gives them in address order, neighbours are
 * joined into runs, and each run is formatted on its own. With no pages the text is the
 * end-of-file record alone.
 */
#include "tools/devsim/ReceivedImage.h"

#include <vector>

#include "image/HexText.h"
#include "image/HexWriter.h"
#include "link/Protocol.h"

namespace quillon::devsim {
namespace {

const std::string kLineEnd = "\r\n";

}  // namespace

std::string ReceivedImage::ToIntelHex() const
{
    const std::string endOfFile = FormatRecord(kEndOfFileRecord, 0, nullptr, 0) + kLineEnd;
    std::string text;
    auto page = pages_.begin();
    while (page != pages_.end()) {
        // Pages 3, 4 and 7 make two runs, at byte addresses 768 and 1792.
        const std::uint32_t firstAddress = std::uint32_t{page->first} * kPageDataSize;
        std::vector<std::uint8_t> run;
        std::uint32_t expected = page->first;
        for (; page != pages_.end() && page->first == expected; ++page, ++expected) {
            run.insert(run.end(), page->second.begin(), page->second.end());
        }
        // Each run comes with its own end-of-file record; only the last one is kept.
        std::string records = FormatIntelHex(firstAddress, run, 16, kLineEnd);
        // Cuts by length, so both calls must use the same line end.
        records.resize(records.size() - endOfFile.size());
        text += records;
    }
    return text + endOfFile;
}

}  // namespace quillon::devsim
