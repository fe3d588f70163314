// libFuzzer target: any bytes as a HEX image, through the load-time check (read whole, and
// read in two pieces cut where the first byte says) and then the page assembler until the
// end of the image, as the transfer would take it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/ImageCheck.h"
#include "image/PageAssembler.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // libFuzzer's buffer holds exactly `size` bytes: any read past it is reported.
    const quillon::ImageCheck check = quillon::CheckImage(data, data + size);

    // Cut anywhere, the image reads as it does whole, and keeps the pages the check counts.
    std::vector<quillon::ImagePage> kept;
    quillon::ImageReader reader(&kept);
    const std::size_t cut = size == 0 ? 0 : (std::size_t{data[0]} * 257u) % (size + 1);
    reader.Read(data, data + cut);
    reader.Read(data + cut, data + size);
    const quillon::ImageCheck pieces = reader.Finish();
    if (pieces.Accepted != check.Accepted || pieces.Refusal != check.Refusal || pieces.Pages != check.Pages)
        __builtin_trap();
    if (check.Accepted && kept.size() != check.Pages) __builtin_trap();

    quillon::PageAssembly s;
    s.ImageStart = s.ReadPointer = data;
    s.ImageEnd = data + size;
    std::uint32_t pages = 0;
    // Every call but the last consumes at least one byte, so this bound is never reached.
    for (std::size_t call = 0; call < size + 2 && !s.EndOfImage; ++call) {
        quillon::AssemblePage(s);
        if (s.ReadPointer < s.ImageStart || s.ReadPointer > s.ImageEnd) __builtin_trap();
        if (s.PageFill < quillon::kPageHeaderSize || s.PageFill >= quillon::kPageBufferSize) __builtin_trap();
        if (s.CarryCount != 0) __builtin_trap();
        if (s.PageHoldsData) {
            // The page the reader kept is the one the transfer sends.
            if (check.Accepted) {
                if (pages >= kept.size()) __builtin_trap();
                std::array<char, quillon::kPageTextSize> text;
                quillon::WritePageText(kept[pages].Address, kept[pages].Data.data(), text.data());
                if (text != s.PageText) __builtin_trap();
            }
            ++pages;
        }
    }
    if (!s.EndOfImage) __builtin_trap();                           // the assembler did not end
    if (check.Accepted && pages != check.Pages) __builtin_trap();  // the check misjudged the image
    return 0;
}
