// libFuzzer target: any bytes as a HEX image, through the load-time check and then the
// page assembler until the end of the image, as the transfer would take it.
#include <cstddef>
#include <cstdint>

#include "image/ImageCheck.h"
#include "image/PageAssembler.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // libFuzzer's buffer holds exactly `size` bytes: any read past it is reported.
    const quillon::ImageCheck check = quillon::CheckImage(data, data + size);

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
        if (s.PageHoldsData) ++pages;
    }
    if (!s.EndOfImage) __builtin_trap();                           // the assembler did not end
    if (check.Accepted && pages != check.Pages) __builtin_trap();  // the check misjudged the image
    return 0;
}
