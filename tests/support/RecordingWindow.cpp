/*
 * Hooks the Changed callback of the form's elements and turns each change into text at the moment
 * it happens, so later changes to an element do not alter what was recorded. Each change is kept
 * twice, as a log line with its time and as an entry that the two queries search.
 */
#include "tests/support/RecordingWindow.h"

namespace quillon::test {

std::string DescribeChange(const Element& element, Property property)
{
    const std::string& name = element.Name();
    switch (property) {
    case Property::Visible:
        return name + ".Visible=" + (element.Visible() ? "1" : "0");
    case Property::Text:
        // The casts here are unchecked: a property must be reported only by an element of the
        // matching type.
        return name + ".Text=" + static_cast<const TextElement&>(element).Text();
    case Property::FontColour: {
        Colour c = static_cast<const ButtonElement&>(element).FontColour();
        return name + ".FontColour=" + std::to_string(c.Red) + "," + std::to_string(c.Green) + "," +
               std::to_string(c.Blue);
    }
    case Property::Position:
        return name + ".Position=" + std::to_string(static_cast<const ProgressElement&>(element).Position());
    case Property::Items: {
        std::string items;
        for (const auto& item : static_cast<const ListElement&>(element).Items())
            items += (items.empty() ? "" : ",") + item;
        return name + ".Items=" + items;
    }
    }
    return name;
}

RecordingWindow::RecordingWindow(TForm1& form, const VirtualClock& clock)
{
    for (Element* element : form.Elements()) {
        // Replaces any earlier Changed handler and captures this object and the clock by
        // reference, so both must outlive the last change of the form.
        element->Changed = [this, &clock](const Element& changed, Property property) {
            Entry entry{clock.Now(), DescribeChange(changed, property)};
            log_.push_back(std::to_string(entry.at) + " " + entry.change);
            // Moved last, because the log line above still reads the entry's text.
            entries_.push_back(std::move(entry));
        };
    }
}

std::optional<VirtualClock::Ms> RecordingWindow::FirstTime(const std::string& change, VirtualClock::Ms from) const
{
    for (const auto& entry : entries_)
        if (entry.at >= from && entry.change == change) return entry.at;
    return std::nullopt;
}

std::vector<std::string> RecordingWindow::ValuesOf(const std::string& elementProperty) const
{
    std::vector<std::string> values;
    const std::string prefix = elementProperty + "=";
    // Only a match at position 0 counts. For "StatusBar1.Text" the prefix with its "=" is 16
    // characters, and what follows them is the value.
    for (const auto& entry : entries_)
        if (entry.change.rfind(prefix, 0) == 0) values.push_back(entry.change.substr(prefix.size()));
    return values;
}

}  // namespace quillon::test
