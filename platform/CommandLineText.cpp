#include "platform/CommandLineText.h"

#include <algorithm>
#include <charconv>
#include <cstddef>

namespace quillon {

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

// "-h, --help", "--port <NAME>": the option as --help names it.
std::string OptionNames(const OptionText& option)
{
    std::string names = option.Short ? "-" + std::string(option.Short) + ", " : std::string();
    names += "--" + std::string(option.Long);
    if (option.Value) names += " <" + std::string(option.Value) + ">";
    return names;
}

// A description beside its names, as the help of command-line tools lays it out: the
// names in a column `width` wide after two blanks, the description wrapped at blanks in
// the rest of 79 columns, its lines after the first under each other.
std::string Described(const std::string& names, std::size_t width, std::string_view description)
{
    std::string text;
    std::size_t nameAt = 0;
    const auto nextNames = [&] {
        const std::string part = names.substr(std::min(nameAt, names.size()), width);
        nameAt += part.size();
        return part;
    };
    const std::ptrdiff_t length = static_cast<std::ptrdiff_t>(description.size());
    const std::ptrdiff_t room = 79 - static_cast<std::ptrdiff_t>(2 + width + 1);
    std::ptrdiff_t lineStart = 0;
    std::ptrdiff_t lastBlank = -1;
    std::ptrdiff_t column = 0;
    for (std::ptrdiff_t i = 0; i < length; ++i) {
        ++column;
        const char c = description[static_cast<std::size_t>(i)];
        if (IsBlank(c)) lastBlank = i;
        std::ptrdiff_t breakAt = -1;
        std::ptrdiff_t next = -1;
        if (column > room && lastBlank != -1) {
            breakAt = lastBlank;
            next = lastBlank + 1;
        } else if ((column > room - 1 && lastBlank == -1) || i == length - 1) {
            breakAt = i + 1;
            next = breakAt;
        } else if (c == '\n') {
            breakAt = i;
            next = i + 1;
        }
        if (breakAt == -1) continue;
        std::string shown = nextNames();
        shown.resize(std::max(shown.size(), width), ' ');
        text += "  " + shown + " ";
        text += std::string(description.substr(static_cast<std::size_t>(lineStart),
                                               static_cast<std::size_t>(breakAt - lineStart))) +
                "\n";
        column = 0;
        lastBlank = -1;
        lineStart = next;
        if (lineStart < length && IsBlank(description[static_cast<std::size_t>(lineStart)])) ++lineStart;
        i = lineStart;
    }
    while (nameAt < names.size()) text += "  " + nextNames() + "\n";
    return text;
}

// A plain decimal number of seconds from 0 to a week, blanks around it allowed.
std::optional<double> Seconds(const std::string& text, double longest)
{
    const std::size_t first = text.find_first_not_of(" \t\n\v\f\r");
    if (first == std::string::npos) return std::nullopt;
    std::string_view number(text);
    number = number.substr(first, text.find_last_not_of(" \t\n\v\f\r") + 1 - first);
    if (number.starts_with('+')) number.remove_prefix(1);
    double seconds = 0;
    const char* end = number.data() + number.size();
    const auto [stop, error] = std::from_chars(number.data(), end, seconds);
    if (error != std::errc() || stop != end) return std::nullopt;
    if (!(seconds >= 0 && seconds <= longest)) return std::nullopt;
    return seconds;
}

}  // namespace quillon
