// The Windows window from inside, as Windows sees it: its controls' places, texts, kinds
// and order through the Win32 API, what they show as the logic's elements change, its
// pictures held against the reference pictures the Qt window's tests keep, and the same
// window on screens of 150 % and 200 %. On the logic's fake platform: nothing here
// reaches a port.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h:
#include <commctrl.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/TForm1.h"
#include "platform/win32/Win32Text.h"
#include "tests/support/FakePlatform.h"
#include "tests/win32/Pump.h"
#include "window/Layout.h"
#include "window/win32/Pictures.h"
#include "window/win32/ToolWindow.h"

namespace quillon::test {
namespace {

using namespace std::chrono_literals;

std::wstring TextOf(HWND control)
{
    wchar_t text[512] = {};
    GetWindowTextW(control, text, 512);
    return text;
}

std::wstring ClassOf(HWND control)
{
    wchar_t name[64] = {};
    GetClassNameW(control, name, 64);
    return name;
}

// The control's rectangle in its window's client area.
RECT PlaceOf(HWND control)
{
    RECT rect{};
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// What a control shows, as its window's own painting draws it.
PixelImage Shown(HWND control)
{
    RECT client{};
    GetClientRect(control, &client);
    PixelImage image(client.right, client.bottom, 0);
    const HDC screen = GetDC(nullptr);
    const HDC canvas = CreateCompatibleDC(screen);
    const HBITMAP bitmap = CreateCompatibleBitmap(screen, image.Width, image.Height);
    ReleaseDC(nullptr, screen);
    const HGDIOBJ before = SelectObject(canvas, bitmap);
    SendMessageW(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas), PRF_CLIENT | PRF_ERASEBKGND);
    SelectObject(canvas, before);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof info.bmiHeader, image.Width, -image.Height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    GetDIBits(canvas, bitmap, 0, static_cast<UINT>(image.Height), image.Pixels.data(), &info, DIB_RGB_COLORS);
    for (Rgb& pixel : image.Pixels) pixel |= 0xFF000000u;
    DeleteObject(bitmap);
    DeleteDC(canvas);
    return image;
}

// A reference picture of the Qt window's tests (tests/golden/pictures/), as Windows reads it.
PixelImage Reference(const std::string& name, double scale)
{
    const std::string path = std::string(QUILLON_SOURCE_DIR) + "/tests/golden/pictures/" + name + "-" +
                             std::to_string(static_cast<int>(scale * 100)) + ".bmp";
    const auto bitmap = static_cast<HBITMAP>(
        LoadImageW(nullptr, WideText("Z:" + path).c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
    if (bitmap == nullptr) return PixelImage(0, 0, 0);
    BITMAP facts{};
    GetObjectW(bitmap, sizeof facts, &facts);
    PixelImage image(facts.bmWidth, facts.bmHeight, 0);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof info.bmiHeader, image.Width, -image.Height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    const HDC screen = GetDC(nullptr);
    GetDIBits(screen, bitmap, 0, static_cast<UINT>(image.Height), image.Pixels.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    for (Rgb& pixel : image.Pixels) pixel |= 0xFF000000u;
    DeleteObject(bitmap);
    return image;
}

// Drawn at a density finer than the design's pixels: some aligned block of scale x scale
// device pixels holds two colours. A picture drawn at scale 1 and enlarged has none.
bool FinerThanItsDesign(const PixelImage& image, int scale)
{
    for (int y = 0; y + scale <= image.Height; y += scale)
        for (int x = 0; x + scale <= image.Width; x += scale)
            for (int i = 0; i < scale * scale; ++i)
                if (image.At(x + i % scale, y + i / scale) != image.At(x, y)) return true;
    return false;
}

class Win32Window : public ::testing::Test {
protected:
    FakePlatform platform;
    TForm1 form{platform};
    Win32ToolWindow window{form};

    void SetUp() override
    {
        window.Show(SW_SHOWNORMAL);
        SetForegroundWindow(window.Handle());
        ASSERT_TRUE(PumpUntil([&] { return GetActiveWindow() == window.Handle(); }, 60s));
        PumpFor(50ms);
    }

    HWND Control(const char* name)
    {
        const HWND control = window.Control(name);
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    bool Visible(const char* name) { return IsWindowVisible(Control(name)) != FALSE; }

    // The window on a screen of this density, as Windows tells a window moved there.
    void MoveToDpi(UINT dpi)
    {
        RECT frame{};
        GetWindowRect(window.Handle(), &frame);
        SendMessageW(window.Handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&frame));
        PumpFor(50ms);
    }
};

TEST_F(Win32Window, EveryElementIsAtItsPlaceWithItsText)
{
    using namespace layout;
    EXPECT_EQ(TextOf(window.Handle()), L"Quillon Tool D200");
    RECT client{};
    GetClientRect(window.Handle(), &client);
    EXPECT_EQ(client.right, kClientWidth);
    EXPECT_EQ(client.bottom, kClientHeight);
    RECT frame{};
    GetWindowRect(window.Handle(), &frame);
    EXPECT_EQ(frame.left, kWindowPlace.Left);
    EXPECT_EQ(frame.top, kWindowPlace.Top);
    // A dialog frame: fixed size, a close box, no minimise or maximise box.
    const auto style = GetWindowLongPtrW(window.Handle(), GWL_STYLE);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_FALSE(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));

    const struct {
        const char* name;
        Box box;  // a label's width and height follow its text: 0
        const wchar_t* text;
        bool visible;
    } controls[] = {
        {"Button4", kStateBox, L"UPGRADE", true},        {"Red", kStateBox, L"ERROR", false},
        {"Green", kStateBox, L"DONE/NEW", false},        {"Yellow", kStateBox, L"RUNNING", false},
        {"Label16", {8, 80, 0, 0}, L"Boot SW:", true},   {"Label15", {80, 80, 0, 0}, L"", false},
        {"Label17", {8, 96, 0, 0}, L"Program ", true},   {"ProgressBar1", kProgress, L"", true},
        {"GroupBox1", kLegend, L"Status", true},         {"RunningSquare", {213, 40, 12, 13}, L"    ", true},
        {"Label13", {233, 40, 0, 0}, L"Running", true},  {"ErrorSquare", {213, 56, 12, 13}, L"    ", true},
        {"Label12", {233, 56, 0, 0}, L"Error", true},    {"FinishedSquare", {213, 72, 12, 13}, L"    ", true},
        {"Label14", {233, 72, 0, 0}, L"Finished", true}, {"Edit1", kFileName, L"Tormelin_Disp.hex", true},
        {"BrowseHex", kBrowse, L"Browse", true},         {"StatusBar1", kStatusLine, L"", true},
        {"TxLedOff", kLamp, L"Lamp: waiting", true},     {"TxLed", kLamp, L"Lamp: sending", false},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.name);
        const HWND control = Control(c.name);
        const RECT place = PlaceOf(control);
        EXPECT_EQ(place.left, c.box.Left);
        EXPECT_EQ(place.top, c.box.Top);
        if (c.box.Width > 0) {
            EXPECT_EQ(place.right - place.left, c.box.Width);
            EXPECT_EQ(place.bottom - place.top, c.box.Height);
        } else if (c.text[0] != L'\0') {
            EXPECT_GT(place.right - place.left, 0);
            EXPECT_LE(place.right, kClientWidth) << "the label lies inside the window";
        }
        EXPECT_EQ(TextOf(control), c.text);
        EXPECT_EQ(Visible(c.name), c.visible);
    }
    // The legend's squares in their colours.
    const struct {
        const char* name;
        Rgb colour;
    } squares[] = {{"RunningSquare", kYellowFace}, {"ErrorSquare", kRedFace}, {"FinishedSquare", kLimeFace}};
    for (const auto& [name, colour] : squares) {
        const PixelImage shown = Shown(Control(name));
        ASSERT_GT(shown.Width, 2);
        EXPECT_EQ(shown.At(shown.Width / 2, shown.Height / 2), colour) << name;
    }
    // The elements outside the window have no control.
    for (const char* outside : {"Button1", "Button2", "ListBox1", "Label3", "Label5", "Label7", "Label10"})
        EXPECT_EQ(window.Control(outside), nullptr) << outside;
}

// The kinds that the keyboard and screen readers know them by: the pictures that click are
// push buttons named by their captions, the others pictures; the focus goes UPGRADE, the
// file-name field, Browse.
TEST_F(Win32Window, TheKeyboardAndScreenReadersFindEachControlAsWhatItIs)
{
    const struct {
        const char* name;
        const wchar_t* windowClass;
        bool tabStop;
    } kinds[] = {
        {"Button4", L"Button", true},
        {"Red", L"Button", true},
        {"Green", L"Button", true},
        {"Yellow", L"Static", false},
        {"TxLed", L"Static", false},
        {"TxLedOff", L"Static", false},
        {"ProgressBar1", PROGRESS_CLASSW, false},
        {"Edit1", L"Edit", true},
        {"BrowseHex", L"Button", true},
        {"StatusBar1", STATUSCLASSNAMEW, false},
        {"GroupBox1", L"Button", false},
    };
    for (const auto& c : kinds) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(_wcsicmp(ClassOf(Control(c.name)).c_str(), c.windowClass), 0) << ClassOf(Control(c.name)).c_str();
        EXPECT_EQ((GetWindowLongPtrW(Control(c.name), GWL_STYLE) & WS_TABSTOP) != 0, c.tabStop);
    }
    for (const char* picture : {"Yellow", "TxLed", "TxLedOff"})
        EXPECT_EQ(GetWindowLongPtrW(Control(picture), GWL_STYLE) & SS_TYPEMASK, SS_BITMAP) << picture;
    EXPECT_EQ(GetWindowLongPtrW(Control("GroupBox1"), GWL_STYLE) & BS_TYPEMASK, BS_GROUPBOX);

    EXPECT_EQ(GetFocus(), Control("Button4"));
    const HWND order[] = {Control("Button4"), Control("Edit1"), Control("BrowseHex"), Control("Button4")};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        EXPECT_EQ(GetNextDlgTabItem(window.Handle(), order[i], FALSE), order[i + 1]) << i;
}

// DONE/NEW and ERROR take the focus when they replace UPGRADE, Return and Space click the
// button that has it, and UPGRADE takes the focus back.
TEST_F(Win32Window, ThePictureThatReplacesUpgradeTakesTheFocusAndReturnOrSpaceClicksIt)
{
    const auto press = [&](WPARAM key) {
        for (UINT message : {WM_KEYDOWN, WM_KEYUP}) {
            MSG keyMessage{GetFocus(), message, key, 0, static_cast<DWORD>(GetMessageTime()), {}};
            if (!window.TakeDialogMessage(keyMessage)) {
                TranslateMessage(&keyMessage);
                DispatchMessageW(&keyMessage);
            }
        }
        PumpFor(20ms);
    };
    for (WPARAM key : {WPARAM{VK_RETURN}, WPARAM{VK_SPACE}}) {
        SCOPED_TRACE(key);
        form.Button4.Hide();
        form.Red.Show();
        EXPECT_EQ(GetFocus(), Control("Red"));
        press(key);  // RedClick: ERROR hidden, UPGRADE shown and clicked
        EXPECT_FALSE(form.Red.Visible());
        EXPECT_TRUE(Visible("Button4"));
        EXPECT_EQ(GetFocus(), Control("Button4"));
        EXPECT_EQ(form.State.PendingStep, StepDetect);
        form.State.PendingStep = 0;
    }
    // Focus that the user put elsewhere stays there.
    SetFocus(Control("Edit1"));
    form.Button4.Hide();
    form.Green.Show();
    EXPECT_EQ(GetFocus(), Control("Edit1"));
}

// Held down, Return clicks UPGRADE once: its repeats (key-downs of a key already down)
// click nothing; pressed again after its release, it clicks again.
TEST_F(Win32Window, ReturnHeldDownClicksUpgradeOnce)
{
    SetFocus(Control("Button4"));
    const auto send = [&](UINT message, LPARAM state) {
        MSG keyMessage{GetFocus(), message, VK_RETURN, state, static_cast<DWORD>(GetMessageTime()), {}};
        if (!window.TakeDialogMessage(keyMessage)) {
            TranslateMessage(&keyMessage);
            DispatchMessageW(&keyMessage);
        }
        PumpFor(20ms);
    };
    constexpr LPARAM kWasDown = LPARAM{1} << 30;
    constexpr LPARAM kGoingUp = LPARAM{1} << 31;
    const auto clicked = [&] {
        const bool was = form.State.PendingStep == StepDetect;
        form.State.PendingStep = 0;
        return was;
    };
    send(WM_KEYDOWN, 1);
    EXPECT_TRUE(clicked());
    for (int repeat = 0; repeat < 3; ++repeat) send(WM_KEYDOWN, 1 | kWasDown);
    EXPECT_FALSE(clicked()) << "a repeat clicked";
    send(WM_KEYUP, 1 | kWasDown | kGoingUp);
    send(WM_KEYDOWN, 1);
    EXPECT_TRUE(clicked());
}

TEST_F(Win32Window, EachControlShowsItsElementAsItChanges)
{
    form.Label15.SetText(" V1.07");
    form.Label15.Show();
    EXPECT_EQ(TextOf(Control("Label15")), L" V1.07");
    EXPECT_TRUE(Visible("Label15"));
    EXPECT_GT(PlaceOf(Control("Label15")).right - PlaceOf(Control("Label15")).left, 10);

    form.ProgressBar1.SetPosition(420);
    EXPECT_EQ(SendMessageW(Control("ProgressBar1"), PBM_GETPOS, 0, 0), 420);
    EXPECT_EQ(SendMessageW(Control("ProgressBar1"), PBM_GETRANGE, FALSE, 0), 1000);

    form.StatusBar1.SetText("COM port detected");
    EXPECT_EQ(TextOf(Control("StatusBar1")), L"COM port detected");

    form.TxLedOff.Hide();
    form.TxLed.Show();
    EXPECT_TRUE(Visible("TxLed"));
    EXPECT_FALSE(Visible("TxLedOff"));

    // Typed into the field, the name reaches the logic; set by the logic, it is shown.
    SetWindowTextW(Control("Edit1"), L"Grüße, 東京.hex");
    EXPECT_EQ(form.Edit1.Text(), "Grüße, 東京.hex");
    form.Edit1.SetText("C:\\images\\board-2.hex");
    EXPECT_EQ(TextOf(Control("Edit1")), L"C:\\images\\board-2.hex");

    // UPGRADE's caption in the window-text colour, then in yellow.
    const auto captionPixels = [&](Rgb colour) {
        const PixelImage shown = Shown(Control("Button4"));
        int count = 0;
        for (Rgb pixel : shown.Pixels) count += pixel == colour;
        return count;
    };
    const COLORREF system = GetSysColor(COLOR_WINDOWTEXT);
    const Rgb windowText = MakeRgb(GetRValue(system), GetGValue(system), GetBValue(system));
    const int inWindowText = captionPixels(windowText);
    EXPECT_EQ(captionPixels(kYellowFace), 0);
    form.Button4.SetFontColour(kYellow);
    EXPECT_GT(captionPixels(kYellowFace), 50);
    EXPECT_LT(captionPixels(windowText), inWindowText - 50) << "the caption was in the window-text colour";

    // The clicks reach the logic's handlers.
    SendMessageW(Control("Button4"), BM_CLICK, 0, 0);
    EXPECT_EQ(form.State.PendingStep, StepDetect);
}

// A short text of the status line that stands for a longer one (a refused file's reason)
// has that one as its tooltip; a text the line cuts off, the whole text; any other, none.
TEST_F(Win32Window, TheStatusLinesTooltipHoldsWhatTheLineCannotShow)
{
    form.StatusBar1.SetText("Program Complete");
    EXPECT_EQ(window.StatusToolTip(), L"");
    form.StatusBar1.SetText("Invalid HEX file: line 17",
                            "Invalid HEX file: line 17: the record's checksum does not match");
    EXPECT_EQ(TextOf(Control("StatusBar1")), L"Invalid HEX file: line 17");
    EXPECT_EQ(window.StatusToolTip(), L"Invalid HEX file: line 17: the record's checksum does not match");
    const std::string longText(120, 'W');
    form.StatusBar1.SetText(longText);
    EXPECT_EQ(window.StatusToolTip(), WideText(longText));
}

// The pictures' frames and faces pixel for pixel as the reference pictures have them; the
// captions, in a font of Windows' own, in black on the face, as wide and as high as the
// reference's within a few pixels and in the same place. At every scale.
TEST(Win32Pictures, ThePicturesAreTheReferencePicturesButForTheCaptionsFont)
{
    for (double scale : {1.0, 1.5, 2.0}) {
        const struct {
            const char* name;
            PixelImage drawn;
            Rgb face;
        } pictures[] = {{"running", RunningPixels(scale), kYellowFace},
                        {"done", DonePixels(scale), kLimeFace},
                        {"error", ErrorPixels(scale), kRedFace}};
        for (const auto& [name, drawn, face] : pictures) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(scale));
            const PixelImage reference = Reference(name, scale);
            ASSERT_EQ(drawn.Width, reference.Width);
            ASSERT_EQ(drawn.Height, reference.Height);
            // The caption's box in each: the pixels inside the focus frame that are not face.
            const PixelRect inside{DeviceEdge(6, scale), DeviceEdge(6, scale), DeviceEdge(108, scale) - 1,
                                   DeviceEdge(44, scale) - 1};
            PixelRect inkDrawn{drawn.Width, drawn.Height, -1, -1}, inkReference = inkDrawn;
            int differing = 0;
            for (int y = 0; y < drawn.Height; ++y) {
                for (int x = 0; x < drawn.Width; ++x) {
                    const bool caption = x >= inside.Left && x <= inside.Right && y >= inside.Top && y <= inside.Bottom;
                    if (!caption) {
                        differing += drawn.At(x, y) != reference.At(x, y);
                        continue;
                    }
                    EXPECT_TRUE(drawn.At(x, y) == face || drawn.At(x, y) == kOutline) << x << "," << y;
                    for (auto [image, ink] : {std::pair{&drawn, &inkDrawn}, std::pair{&reference, &inkReference}}) {
                        if (image->At(x, y) == face) continue;
                        ink->Left = std::min(ink->Left, x), ink->Right = std::max(ink->Right, x);
                        ink->Top = std::min(ink->Top, y), ink->Bottom = std::max(ink->Bottom, y);
                    }
                }
            }
            EXPECT_EQ(differing, 0) << "the frame differs from the reference";
            // Fonts differ in their widths and in how far a slash reaches down: the
            // caption's edges lie within a few window pixels of the reference's.
            const int slack = DeviceEdge(4, scale);
            EXPECT_NEAR(inkDrawn.Left, inkReference.Left, slack);
            EXPECT_NEAR(inkDrawn.Right, inkReference.Right, slack);
            EXPECT_NEAR(inkDrawn.Top, inkReference.Top, DeviceEdge(1, scale));
            EXPECT_NEAR(inkDrawn.Bottom, inkReference.Bottom, DeviceEdge(2, scale));
            EXPECT_NEAR(inkDrawn.Left + inkDrawn.Right, inside.Left + inside.Right, 2) << "centred across";
        }
        for (bool lit : {true, false}) {
            const PixelImage reference = Reference(lit ? "lamp-lit" : "lamp-dark", scale);
            const PixelImage drawn = LampPixels(lit, scale);
            EXPECT_EQ(drawn.Pixels, reference.Pixels) << (lit ? "lit" : "dark") << " lamp at " << scale;
        }
    }
}

// Shown in the window, a picture is the picture drawn unscaled from the top-left corner
// of its box, cut at the box's edges.
TEST_F(Win32Window, ThePicturesAreShownInTheirBoxes)
{
    form.Button4.Hide();
    form.Red.Show();
    form.TxLedOff.Hide();
    form.TxLed.Show();
    const struct {
        const char* control;
        PixelImage picture;
    } shown[] = {{"Red", ErrorPixels(1)}, {"TxLed", LampPixels(true, 1)}};
    for (const auto& [name, picture] : shown) {
        SCOPED_TRACE(name);
        const PixelImage seen = Shown(Control(name));
        ASSERT_GT(seen.Width, 0);
        int differing = 0;
        for (int y = 0; y < seen.Height; ++y)
            for (int x = 0; x < seen.Width; ++x) differing += seen.At(x, y) != picture.At(x, y);
        EXPECT_EQ(differing, 0);
    }
}

// At 150 % and 200 % every place, size and font is scaled, the pictures drawn at the
// screen's density rather than enlarged, and back at 100 % all is as designed.
TEST_F(Win32Window, OnADenserScreenEverythingIsScaledAndThePicturesAreDrawnForIt)
{
    for (UINT dpi : {144u, 192u, 96u}) {
        SCOPED_TRACE(dpi);
        MoveToDpi(dpi);
        const double scale = dpi / 96.0;
        EXPECT_EQ(window.Scale(), scale);
        RECT client{};
        GetClientRect(window.Handle(), &client);
        EXPECT_EQ(client.right, layout::Scaled(layout::kClientWidth, scale));
        EXPECT_EQ(client.bottom, layout::Scaled(layout::kClientHeight, scale));
        for (const auto& [name, box] :
             {std::pair{"Button4", layout::kStateBox}, std::pair{"Edit1", layout::kFileName},
              std::pair{"StatusBar1", layout::kStatusLine}, std::pair{"TxLed", layout::kLamp}}) {
            const RECT place = PlaceOf(Control(name));
            EXPECT_EQ(place.left, layout::Scaled(box.Left, scale)) << name;
            EXPECT_EQ(place.top, layout::Scaled(box.Top, scale)) << name;
            EXPECT_EQ(place.right - place.left, layout::Scaled(box.Width, scale)) << name;
        }
        // The text is as much larger as the window.
        const RECT label = PlaceOf(Control("Label16"));
        EXPECT_GE(label.bottom - label.top, layout::Scaled(11, scale)) << "Boot SW:'s height";

        form.Button4.Hide();
        form.Red.Show();
        const PixelImage seen = Shown(Control("Red"));
        const PixelImage picture = ErrorPixels(scale);
        ASSERT_EQ(seen.Width, layout::Scaled(layout::kStateBox.Width, scale));
        int differing = 0;
        for (int y = 0; y < seen.Height; ++y)
            for (int x = 0; x < seen.Width; ++x) differing += seen.At(x, y) != picture.At(x, y);
        EXPECT_EQ(differing, 0);
        if (dpi == 192) {
            EXPECT_TRUE(FinerThanItsDesign(seen, 2)) << "the picture is enlarged, not drawn for the screen";
            EXPECT_TRUE(FinerThanItsDesign(LampPixels(false, scale), 2)) << "the lamp is enlarged";
        }
        form.Red.Hide();
        form.Button4.Show();
    }
}

}  // namespace
}  // namespace quillon::test
