#include "window/win32/TextBox.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/Texts.h"
#include "platform/win32/Win32Text.h"
#include "window/win32/WindowFonts.h"

namespace quillon {

namespace {

constexpr DWORD kBoxStyle = DS_MODALFRAME | DS_SHELLFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU;

// What the box shows, handed to it when it is made.
struct TextBoxContents {
    std::wstring Text;  // lines apart by "\r\n", as the edit control wants them
    std::vector<std::wstring> Lines;
    Font TextFont;
};

// The template of a box without controls (they are made when it opens, sized to the
// text): its style, its title and the dialog font of Windows' own boxes.
std::vector<WORD> BoxTemplate()
{
    DLGTEMPLATE box{};
    box.style = kBoxStyle;
    std::vector<WORD> words(sizeof box / sizeof(WORD));
    std::copy_n(reinterpret_cast<const WORD*>(&box), words.size(), words.begin());
    words.push_back(0);  // no menu
    words.push_back(0);  // the dialog class
    for (const wchar_t c : WideText(text::kMessageBoxTitle)) words.push_back(static_cast<WORD>(c));
    words.push_back(0);
    words.push_back(8);  // points
    for (const wchar_t c : std::wstring_view(L"MS Shell Dlg")) words.push_back(static_cast<WORD>(c));
    words.push_back(0);
    return words;
}

// The widest line's width, a character more (room for the caret and the field's own inset
// of its text), and the lines' height, in the font, in pixels.
SIZE TextExtent(HWND box, const TextBoxContents& contents)
{
    const HDC canvas = GetDC(box);
    const HGDIOBJ before = SelectObject(canvas, contents.TextFont.get());
    TEXTMETRICW metrics{};
    GetTextMetricsW(canvas, &metrics);
    SIZE extent{0, static_cast<LONG>(contents.Lines.size()) * metrics.tmHeight};
    for (const std::wstring& line : contents.Lines) {
        SIZE size{};
        const std::wstring room = line + L' ';
        GetTextExtentPoint32W(canvas, room.c_str(), static_cast<int>(room.size()), &size);
        extent.cx = std::max(extent.cx, size.cx);
    }
    SelectObject(canvas, before);
    ReleaseDC(box, canvas);
    return extent;
}

// Makes the field and OK, sized to the text as far as the screen's work area allows, and
// places the box in the middle of the screen the owner is on.
void LayOut(HWND box, TextBoxContents& contents)
{
    RECT units{7, 7, 50, 14};  // the margin, and a button's size, in dialog units
    MapDialogRect(box, &units);
    const int margin = static_cast<int>(units.left);
    const int buttonWidth = static_cast<int>(units.right), buttonHeight = static_cast<int>(units.bottom);
    const SIZE text = TextExtent(box, contents);
    const int edge = GetSystemMetrics(SM_CXEDGE);
    const int inner = std::max(2, margin / 2);  // between the field's border and its text
    int fieldWidth = static_cast<int>(text.cx) + 2 * inner + 2 * edge;
    int fieldHeight = static_cast<int>(text.cy) + 2 * edge + 2;

    HMONITOR monitor = MonitorFromWindow(GetWindow(box, GW_OWNER), MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO screen{};
    screen.cbSize = sizeof screen;
    GetMonitorInfoW(monitor, &screen);
    const RECT& work = screen.rcWork;
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectEx(&frame, kBoxStyle, FALSE, 0);
    const int frameWidth = static_cast<int>(frame.right - frame.left);
    const int frameHeight = static_cast<int>(frame.bottom - frame.top);
    const int widest = static_cast<int>(work.right - work.left) - frameWidth - 2 * margin;
    const int tallest = static_cast<int>(work.bottom - work.top) - frameHeight - 3 * margin - buttonHeight;
    DWORD scrolling = 0;
    if (fieldWidth > widest) {
        scrolling |= WS_HSCROLL;
        fieldWidth = widest;
        fieldHeight += GetSystemMetrics(SM_CYHSCROLL);
    }
    if (fieldHeight > tallest) {
        scrolling |= WS_VSCROLL;
        fieldHeight = tallest;
        fieldWidth = std::min(widest, fieldWidth + GetSystemMetrics(SM_CXVSCROLL));
    }

    const int clientWidth = 2 * margin + std::max(fieldWidth, buttonWidth);
    const int clientHeight = 3 * margin + fieldHeight + buttonHeight;
    const HWND field = CreateWindowExW(
        WS_EX_CLIENTEDGE, L"EDIT", contents.Text.c_str(),
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_READONLY | ES_AUTOHSCROLL | ES_AUTOVSCROLL | scrolling,
        margin, margin, fieldWidth, fieldHeight, box, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kTextBoxFieldId)),
        nullptr, nullptr);
    SendMessageW(field, WM_SETFONT, reinterpret_cast<WPARAM>(contents.TextFont.get()), FALSE);
    SendMessageW(field, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(inner, inner));
    const HWND ok =
        CreateWindowExW(0, L"BUTTON", L"OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                        clientWidth - margin - buttonWidth, clientHeight - margin - buttonHeight, buttonWidth,
                        buttonHeight, box, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDOK)), nullptr, nullptr);
    SendMessageW(ok, WM_SETFONT, SendMessageW(box, WM_GETFONT, 0, 0), FALSE);

    const int width = clientWidth + frameWidth, height = clientHeight + frameHeight;
    const int left = static_cast<int>(work.left) + std::max(0, static_cast<int>(work.right - work.left) - width) / 2;
    const int top = static_cast<int>(work.top) + std::max(0, static_cast<int>(work.bottom - work.top) - height) / 2;
    SetWindowPos(box, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    SetFocus(ok);
}

INT_PTR CALLBACK TextBoxProcedure(HWND box, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        LayOut(box, *reinterpret_cast<TextBoxContents*>(lParam));
        SetForegroundWindow(box);
        return FALSE;  // the focus is on OK
    case WM_CTLCOLORSTATIC:
        // The read-only field on the colours of a text to read, not those of a disabled one.
        if (GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) == kTextBoxFieldId) {
            const auto canvas = reinterpret_cast<HDC>(wParam);
            SetTextColor(canvas, GetSysColor(COLOR_WINDOWTEXT));
            SetBkColor(canvas, GetSysColor(COLOR_WINDOW));
            return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_WINDOW));
        }
        return FALSE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(box, LOWORD(wParam));
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

// The font of the system's message boxes, as high.
int MessageFontPixels()
{
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0) ||
        metrics.lfMessageFont.lfHeight == 0)
        return 12;
    return std::abs(static_cast<int>(metrics.lfMessageFont.lfHeight));
}

}  // namespace

void ShowTextBox(HWND owner, const std::string& text)
{
    TextBoxContents contents;
    std::wstring wide = WideText(text);
    while (!wide.empty() && wide.back() == L'\n') wide.pop_back();
    for (std::size_t start = 0; start <= wide.size();) {
        const std::size_t end = std::min(wide.find(L'\n', start), wide.size());
        contents.Lines.push_back(wide.substr(start, end - start));
        contents.Text += contents.Lines.back() + (end < wide.size() ? L"\r\n" : L"");
        start = end + 1;
    }
    contents.TextFont = FixedWidthFont(MessageFontPixels());
    const std::vector<WORD> box = BoxTemplate();
    DialogBoxIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<const DLGTEMPLATE*>(box.data()), owner,
                            TextBoxProcedure, reinterpret_cast<LPARAM>(&contents));
}

}  // namespace quillon
