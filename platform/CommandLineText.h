#pragma once
// What the programs' command lines share: an option as --help names and describes it,
// laid out as the help of command-line tools is, and a number of seconds as an option
// gives it.
#include <optional>
#include <string>
#include <string_view>

namespace quillon {

struct OptionText {
    const char* Short;        // "h" for -h; none when null
    const char* Long;         // "help" for --help
    const char* Value;        // "NAME" for an option that takes a value; null for a flag
    const char* Description;  // one paragraph, wrapped by the help text
};

// "-h, --help", "--port <NAME>": the option as --help names it.
std::string OptionNames(const OptionText& option);

// A description beside its names: the names in a column `width` wide after two blanks,
// the description wrapped at blanks in the rest of 79 columns, its lines after the first
// under each other.
std::string Described(const std::string& names, std::size_t width, std::string_view description);

// A plain decimal number of seconds from 0 to `longest`, blanks around it allowed.
std::optional<double> Seconds(const std::string& text, double longest);

}  // namespace quillon
