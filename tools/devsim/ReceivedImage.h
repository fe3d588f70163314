#pragma once
// The pages the device has written, by page address, and their Intel HEX form.
#include <cstdint>
#include <map>
#include <string>

#include "tools/devsim/PageFrame.h"

namespace quillon::devsim {

class ReceivedImage {
public:
    // A page sent again replaces the earlier one.
    void Store(const ReceivedPage& page) { pages_[page.Address] = page.Data; }
    std::size_t PageCount() const { return pages_.size(); }

    // Each page at byte address page address * 256, runs of consecutive pages as one
    // stretch of records, and a single end-of-file record at the end.
    std::string ToIntelHex() const;

private:
    std::map<std::uint16_t, PageBytes> pages_;
};

}  // namespace quillon::devsim
