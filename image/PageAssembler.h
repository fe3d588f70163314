#pragma once
// Cuts the loaded HEX image into 256-byte pages. Data bytes are packed in file order;
// each page is labelled with a page address from the records' offsets and the latest
// extended-address record, and written as 520 hexadecimal characters to PageText.
#include <functional>

#include "image/PageAssembly.h"

namespace quillon {

// Reads records from ReadPointer until one page is complete (or the end-of-file record
// completes the last one with 0xFF filler). Sets EndOfImage and ChecksumError as it
// goes. PageHoldsData tells whether PageText holds a new page to send. Never reads at
// or past ImageEnd.
void AssemblePage(PageAssembly& assembly);

// Cuts a whole image into its pages as a transfer does, on an assembly of its own, calling
// `after` with it after every AssemblePage call until the end of the image or
// until `after` returns false. PageHoldsData tells whether the call made a page.
void AssembleEveryPage(const std::uint8_t* begin, const std::uint8_t* end,
                       const std::function<bool(const PageAssembly&)>& after);

}  // namespace quillon
