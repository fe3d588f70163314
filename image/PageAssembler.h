#pragma once
// Cuts the loaded HEX image into 256-byte pages. Data bytes are packed in file order;
// each page is labelled with a page address from the records' offsets and the latest
// extended-address record, and written as 520 hexadecimal characters to PageText.
#include <cstdint>
#include <functional>

#include "image/HexText.h"
#include "image/PageAssembly.h"

namespace quillon {

// Reads records from ReadPointer until one page is complete (or the end-of-file record
// completes the last one with 0xFF filler). Sets EndOfImage and ChecksumError as it
// goes. PageHoldsData tells whether PageText holds a new page to send. Never reads at
// or past ImageEnd.
void AssemblePage(PageAssembly& assembly);

// The steps of AssemblePage, for a reader that has the records already: takes one record
// (`data`: its Count data bytes, decoded) into the page being filled.
void TakeRecord(PageAssembly& assembly, const HexRecord& record, const std::uint8_t* data);
// Whether the page being filled is done: full, or the end of the image reached.
bool PageDone(const PageAssembly& assembly);
// Closes a page that is done: fills the rest with 0xFF at the end of the image and labels
// the page (LastPageAddress). PageHoldsData tells whether it made a page, whose data are
// then in PageBuffer; at the end of an image whose last page ended with its last byte
// there is none.
void ClosePage(PageAssembly& assembly);
// Then opens the next page with the bytes carried over from the one closed.
void StartNextPage(PageAssembly& assembly);

// The text of a page: the page address, the 16-bit sum of the data, the 256 data bytes,
// all in upper-case hexadecimal (kPageTextSize characters).
void WritePageText(std::uint16_t address, const std::uint8_t* data, char* text);

// Cuts a whole image into its pages as a transfer does, on an assembly of its own, calling
// `after` with it after every AssemblePage call until the end of the image or
// until `after` returns false. PageHoldsData tells whether the call made a page.
void AssembleEveryPage(const std::uint8_t* begin, const std::uint8_t* end,
                       const std::function<bool(const PageAssembly&)>& after);

}  // namespace quillon
