#pragma once
// What a console without virtual terminal processing (Windows before 10) gets for the
// command line's progress line, which redraws itself with "\r\x1b[K": the erase to the
// end of the line, always written after a carriage return, becomes spaces over the line
// and another carriage return. Every other byte passes unchanged, escape or not.
#include <streambuf>
#include <string>

namespace quillon {

class EraseLineAsSpaces : public std::streambuf {
public:
    EraseLineAsSpaces(std::streambuf& out, unsigned columns) : out_(out), blank_(columns > 1 ? columns - 1 : 79, ' ')
    {
        blank_ += '\r';
    }

protected:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char byte = traits_type::to_char_type(c);
        static constexpr char kErase[] = "\x1b[K";
        static constexpr std::streamsize kEraseLength = sizeof kErase - 1;
        if (byte == kErase[matched_]) {
            if (++matched_ < kEraseLength) return c;
            matched_ = 0;
            return out_.sputn(blank_.data(), static_cast<std::streamsize>(blank_.size())) ==
                           static_cast<std::streamsize>(blank_.size())
                       ? c
                       : traits_type::eof();
        }
        // A partial match that did not go on is passed on as it came.
        if (matched_ > 0 && out_.sputn(kErase, static_cast<std::streamsize>(matched_)) != matched_)
            return traits_type::eof();
        matched_ = 0;
        if (byte == kErase[0]) {
            matched_ = 1;
            return c;
        }
        return out_.sputc(byte);
    }
    int sync() override { return out_.pubsync(); }

private:
    std::streambuf& out_;
    std::string blank_;
    std::streamsize matched_ = 0;
};

}  // namespace quillon
