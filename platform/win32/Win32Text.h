#pragma once
// Between the Windows API's texts and the project's: UTF-16 there, UTF-8 here; and the
// system's own explanation of an error number, as a PortError carries it.
#include <string>
#include <string_view>

namespace quillon {

std::wstring WideText(std::string_view utf8);
std::string Utf8Text(std::wstring_view wide);

// FormatMessage's text for a Windows error number (GetLastError, WSAGetLastError): in
// English where the system has it, otherwise in the system's language; without the
// trailing line end. Empty when the system has no text for the number.
std::string SystemErrorText(unsigned long code);

}  // namespace quillon
