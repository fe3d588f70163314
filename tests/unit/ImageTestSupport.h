#pragma once
// Helpers shared by the tests of the HEX image: images held in storage of exactly their
// size (so a read past the end is a heap overflow the sanitizers and valgrind see), the
// text of the pages the page model made, and assembling a whole image. The text a page is
// expected to have comes from tests/support/PageText.h.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "image/PageAssembler.h"
#include "image/PageAssembly.h"
#include "tests/support/PageText.h"

namespace quillon::test {

// Bytes 00 01 02 ... counting up and wrapping after FF.
inline std::vector<std::uint8_t> CountingBytes(std::size_t count, std::uint8_t first = 0)
{
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(first + i);
    return bytes;
}

// Bytes that never repeat at a distance of 256 (or of any multiple of it up to 64 KiB):
// a byte left in the page buffer from the page before never passes for the one expected.
inline std::vector<std::uint8_t> NonRepeatingBytes(std::size_t count, std::uint8_t first = 0)
{
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(first + i + i / 256);
    return bytes;
}

// A copy of the text in a heap block of exactly its size.
class ExactImage {
public:
    explicit ExactImage(const std::string& text) : size_(text.size()), bytes_(new std::uint8_t[text.size()])
    {
        if (size_ != 0) std::memcpy(bytes_.get(), text.data(), size_);
    }
    const std::uint8_t* begin() const { return bytes_.get(); }
    const std::uint8_t* end() const { return bytes_.get() + size_; }
    std::size_t size() const { return size_; }

    // Points the state's image at this copy, as a load does, with a fresh page sequence.
    void LoadInto(PageAssembly& s) const
    {
        s.ImageStart = s.ReadPointer = begin();
        s.ImageEnd = end();
    }

private:
    std::size_t size_;
    std::unique_ptr<std::uint8_t[]> bytes_;
};

inline std::string PageTextOf(const PageAssembly& s)
{
    return std::string(s.PageText.data(), s.PageText.size());
}

// Every page the transfer would send, in order; stops after `maxCalls` calls.
inline std::vector<std::string> AssembleAll(PageAssembly& s, std::size_t maxCalls = 100000)
{
    std::vector<std::string> pages;
    for (std::size_t call = 0; call < maxCalls && !s.EndOfImage; ++call) {
        AssemblePage(s);
        if (s.PageHoldsData) pages.push_back(PageTextOf(s));
    }
    return pages;
}

}  // namespace quillon::test
