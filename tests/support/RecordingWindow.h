#pragma once
// Records every change of a window's elements with the virtual moment it happened,
// as lines such as "1500 StatusBar1.Text=Trying : COM3".
#include <optional>
#include <string>
#include <vector>

#include "app/TForm1.h"
#include "tests/support/VirtualClock.h"

namespace quillon::test {

class RecordingWindow {
public:
    RecordingWindow(TForm1& form, const VirtualClock& clock);

    const std::vector<std::string>& Log() const { return log_; }
    // The moment of the first change "Element.Property=value" at or after a moment.
    std::optional<VirtualClock::Ms> FirstTime(const std::string& change, VirtualClock::Ms from = 0) const;
    // The changes of one element property, in order, without their moments.
    std::vector<std::string> ValuesOf(const std::string& elementProperty) const;

private:
    struct Entry {
        VirtualClock::Ms at;
        std::string change;
    };
    std::vector<Entry> entries_;
    std::vector<std::string> log_;
};

std::string DescribeChange(const Element& element, Property property);

}  // namespace quillon::test
