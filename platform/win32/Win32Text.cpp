/*
 * Converts text between UTF-8 and UTF-16 by calling the API twice, first to measure and then to
 * fill, and turns Windows error numbers into trimmed UTF-8 messages through the same conversion.
 */
#include "platform/win32/Win32Text.h"

#include <windows.h>

namespace quillon {

std::wstring WideText(std::string_view utf8)
{
    // The API treats a zero length as an error, so empty input returns before the call.
    if (utf8.empty()) return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    return wide;
}

std::string Utf8Text(std::wstring_view wide)
{
    if (wide.empty()) return {};
    // The explicit length means no terminator is needed or counted; a surrogate pair, two units,
    // measures as 4 bytes.
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), size, nullptr, nullptr);
    return utf8;
}

std::string SystemErrorText(unsigned long code)
{
    // Leaves inserts such as %1 as they stand, since no arguments are passed to fill them.
    constexpr DWORD kFlags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    wchar_t text[512];
    DWORD length = FormatMessageW(kFlags, nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), text,
                                  static_cast<DWORD>(std::size(text)), nullptr);
    // A system without the English texts (a localised Windows without its language pack).
    if (length == 0)
        length = FormatMessageW(kFlags, nullptr, code, 0, text, static_cast<DWORD>(std::size(text)), nullptr);
    // If both lookups fail, length is 0 and the unfilled buffer is never read.
    std::wstring_view message(text, length);
    while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' '))
        message.remove_suffix(1);
    return Utf8Text(message);
}

}  // namespace quillon
