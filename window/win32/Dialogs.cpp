#include "window/win32/Dialogs.h"

#include <commdlg.h>

#include <vector>

#include "platform/Texts.h"
#include "platform/win32/Win32Text.h"

namespace quillon {

namespace {

void RunBox(HWND owner, const std::string& message, UINT icon)
{
    MessageBoxW(owner, WideText(message).c_str(), WideText(text::kMessageBoxTitle).c_str(),
                MB_OK | icon | MB_SETFOREGROUND);
}

// "hex file (*.hex)": the name shown, then the pattern, as GetOpenFileName wants them:
// each ended by a null character, the list by another.
std::wstring FilterList(const std::string& filter)
{
    const std::size_t open = filter.rfind(" (");
    const bool hasPattern = open != std::string::npos && filter.ends_with(")");
    const std::string name = hasPattern ? filter.substr(0, open) : filter;
    const std::string pattern = hasPattern ? filter.substr(open + 2, filter.size() - open - 3) : "*.*";
    std::wstring list = WideText(name);
    list.push_back(L'\0');
    list += WideText(pattern);
    list.push_back(L'\0');
    list.push_back(L'\0');
    return list;
}

}  // namespace

void ShowErrorBox(HWND owner, const std::string& message)
{
    RunBox(owner, message, MB_ICONERROR);
}

void ShowMessageBox(HWND owner, const std::string& message)
{
    RunBox(owner, message, 0);
}

std::optional<std::string> ExecuteFileDialog(HWND owner, const OpenDialog& dialog)
{
    const std::wstring filter = FilterList(dialog.Filter);
    // Room for the longest path Windows knows (a long one with the \\?\ prefix).
    std::vector<wchar_t> file(32768, L'\0');
    const std::wstring last = WideText(dialog.FileName);
    if (last.size() < file.size()) std::copy(last.begin(), last.end(), file.begin());
    OPENFILENAMEW open{};
    open.lStructSize = sizeof open;
    open.hwndOwner = owner;
    open.lpstrFilter = filter.c_str();
    open.nFilterIndex = 1;
    open.lpstrFile = file.data();
    open.nMaxFile = static_cast<DWORD>(file.size());
    open.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR |
                 OFN_ENABLESIZING | OFN_DONTADDTORECENT;
    if (!GetOpenFileNameW(&open)) return std::nullopt;
    return Utf8Text(file.data());
}

}  // namespace quillon
