// The box that shows the window's help, from inside while it is open: the help as written,
// in a fixed-width font, every line whole on one line of the field and in view; a text
// larger than the screen scrolls in a box that fits the screen; the keys close it.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/win32/Win32Text.h"
#include "window/ToolArguments.h"
#include "window/win32/TextBox.h"

namespace quillon::test {
namespace {

// The box's owner: told by the box's modal loop each time it has nothing to do
// (WM_ENTERIDLE, with the box), where the test looks at the box and answers it.
class Owner {
public:
    std::function<void(HWND box)> Idle;

    Owner()
    {
        WNDCLASSW kind{};
        kind.lpfnWndProc = Procedure;
        kind.hInstance = GetModuleHandleW(nullptr);
        kind.lpszClassName = L"QuillonTextBoxTestOwner";
        RegisterClassW(&kind);
        window_ = CreateWindowExW(0, kind.lpszClassName, L"owner", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                                  nullptr, kind.hInstance, nullptr);
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~Owner() { DestroyWindow(window_); }
    Owner(const Owner&) = delete;
    Owner& operator=(const Owner&) = delete;
    HWND Handle() const { return window_; }

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        auto* owner = reinterpret_cast<Owner*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (message == WM_ENTERIDLE && wParam == MSGF_DIALOGBOX && owner != nullptr && owner->Idle) {
            const auto idle = std::move(owner->Idle);  // once
            owner->Idle = nullptr;
            idle(reinterpret_cast<HWND>(lParam));
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }
    HWND window_ = nullptr;
};

std::wstring TextOf(HWND control)
{
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::vector<std::wstring> LinesOf(const std::string& text)
{
    std::vector<std::wstring> lines;
    const std::wstring wide = WideText(text);
    for (std::size_t start = 0; start < wide.size();) {
        const std::size_t end = std::min(wide.find(L'\n', start), wide.size());
        lines.push_back(wide.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// What the test saw of the open box.
struct Seen {
    bool opened = false;
    std::wstring title;
    std::wstring text;
    bool fixedPitch = false;
    long lineCount = 0;
    long widestLine = 0;  // in the field's font, in pixels
    long linesHeight = 0;
    RECT shown{};  // the field's formatting rectangle: where its text is drawn
    LONG_PTR style = 0;
    bool focusOnOk = false;
    RECT box{};
};

Seen Look(HWND box, const std::vector<std::wstring>& lines)
{
    Seen seen;
    seen.opened = true;
    seen.title = TextOf(box);
    const HWND field = GetDlgItem(box, kTextBoxFieldId);
    seen.text = TextOf(field);
    seen.lineCount = static_cast<long>(SendMessageW(field, EM_GETLINECOUNT, 0, 0));
    SendMessageW(field, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&seen.shown));
    seen.style = GetWindowLongPtrW(field, GWL_STYLE);
    seen.focusOnOk = GetFocus() == GetDlgItem(box, IDOK);
    GetWindowRect(box, &seen.box);

    const HDC canvas = GetDC(field);
    const HGDIOBJ before = SelectObject(canvas, reinterpret_cast<HFONT>(SendMessageW(field, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    GetTextMetricsW(canvas, &metrics);
    SIZE narrow{}, wide{};
    GetTextExtentPoint32W(canvas, L"iiii", 4, &narrow);
    GetTextExtentPoint32W(canvas, L"MMMM", 4, &wide);
    // (GDI's flag, despite its name, is clear for a fixed pitch.)
    seen.fixedPitch = (metrics.tmPitchAndFamily & TMPF_FIXED_PITCH) == 0 && narrow.cx == wide.cx;
    for (const std::wstring& line : lines) {
        SIZE size{};
        GetTextExtentPoint32W(canvas, line.c_str(), static_cast<int>(line.size()), &size);
        seen.widestLine = std::max(seen.widestLine, static_cast<long>(size.cx));
    }
    seen.linesHeight = static_cast<long>(lines.size()) * metrics.tmHeight;
    SelectObject(canvas, before);
    ReleaseDC(field, canvas);
    return seen;
}

// Shows the text, looks at the box once it waits for the user, and presses the key on
// the control with the keyboard's focus, as a user would.
Seen Shown(const std::string& text, WPARAM key)
{
    Owner owner;
    Seen seen;
    const std::vector<std::wstring> lines = LinesOf(text);
    owner.Idle = [&](HWND box) {
        seen = Look(box, lines);
        PostMessageW(GetFocus(), WM_KEYDOWN, key, 0);
        PostMessageW(GetFocus(), WM_KEYUP, key, 0);
    };
    ShowTextBox(owner.Handle(), text);  // returns once the key has closed it
    return seen;
}

RECT WorkArea()
{
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    return work;
}

TEST(Win32TextBox, TheHelpIsShownAsWrittenInAFixedWidthFontEveryLineWholeAndInView)
{
    const std::string help = ToolHelpText();
    const Seen seen = Shown(help, VK_RETURN);
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ(seen.title, L"Quillon Tool");
    std::wstring expected;
    for (const std::wstring& line : LinesOf(help)) expected += (expected.empty() ? L"" : L"\r\n") + line;
    EXPECT_EQ(seen.text, expected);
    EXPECT_TRUE(seen.fixedPitch);
    // No line is wrapped, and every line is in view without scrolling.
    EXPECT_EQ(seen.lineCount, static_cast<long>(LinesOf(help).size()));
    EXPECT_GE(seen.shown.right - seen.shown.left, seen.widestLine);
    EXPECT_GE(seen.shown.bottom - seen.shown.top, seen.linesHeight);
    EXPECT_EQ(seen.style & (WS_HSCROLL | WS_VSCROLL), 0);
    EXPECT_EQ(seen.style & ES_READONLY, ES_READONLY);
    EXPECT_TRUE(seen.focusOnOk) << "Return or Space closes it at once";
}

TEST(Win32TextBox, ATextLargerThanTheScreenScrollsInABoxThatFitsIt)
{
    std::string text;
    for (int line = 0; line < 300; ++line) text += std::to_string(line) + std::string(400, 'x') + "\n";
    const Seen seen = Shown(text, VK_ESCAPE);
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ(seen.lineCount, 300);
    EXPECT_EQ(seen.style & (WS_HSCROLL | WS_VSCROLL), WS_HSCROLL | WS_VSCROLL);
    const RECT work = WorkArea();
    EXPECT_GE(seen.box.left, work.left);
    EXPECT_GE(seen.box.top, work.top);
    EXPECT_LE(seen.box.right, work.right);
    EXPECT_LE(seen.box.bottom, work.bottom);
}

}  // namespace
}  // namespace quillon::test
