#include "window/win32/ToolWindow.h"

#include <commctrl.h>
#include <oleacc.h>
#include <uxtheme.h>
#include <vssym32.h>

#include <stdexcept>

#include "platform/Texts.h"
#include "platform/win32/Win32Text.h"
#include "window/AccessibleNames.h"
#include "window/Layout.h"
#include "window/win32/Dialogs.h"
#include "window/win32/Dpi.h"
#include "window/win32/Pictures.h"

namespace quillon {

namespace {

constexpr wchar_t kClassName[] = L"QuillonToolWindow";
// Not clipping its controls: the group box paints only its frame, the window what lies
// inside it.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
// A dialog frame: fixed size, a close box, no minimise or maximise box.
constexpr DWORD kExtendedStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
constexpr int kIconResource = 1;  // the program's icon (quillon-tool.rc)

// The controls that click, by the number they tell their clicks with (never IDOK, 1,
// which the dialog manager sends for Return where no button has the focus).
enum ControlId : int {
    kUpgradeId = 100,
    kRedId,
    kGreenId,
    kYellowId,
    kFileNameId,
    kBrowseId,
    kStatusId,
    kOtherId = 200,
};

COLORREF ToColorRef(Rgb colour)
{
    return RGB(RedOf(colour), GreenOf(colour), BlueOf(colour));
}

std::wstring WindowText(HWND control)
{
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return text;
}

SIZE TextExtent(HWND control, HFONT font, const std::wstring& text)
{
    const HDC dc = GetDC(control);
    const HGDIOBJ before = SelectObject(dc, font);
    SIZE extent{};
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    extent.cy = metrics.tmHeight;
    SelectObject(dc, before);
    ReleaseDC(control, dc);
    return extent;
}

}  // namespace

struct Win32ToolWindow::Procedures {
    static LRESULT CALLBACK Window(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_NCCREATE) {
            const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            auto* self = static_cast<Win32ToolWindow*>(creation->lpCreateParams);
            self->window_ = window;
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        }
        auto* self = reinterpret_cast<Win32ToolWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
        // Nothing may unwind through Windows' own frames: what escapes is shown, as an
        // exception from a handler is.
        try {
            return self->Handle(message, wParam, lParam);
        } catch (const std::exception& error) {
            ShowErrorBox(window, error.what());
        } catch (...) {
            ShowErrorBox(window, "");
        }
        return 0;
    }
};

Win32ToolWindow::Win32ToolWindow(TForm1& form) : form_(form)
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &Procedures::Window;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);  // the system's button face
    windowClass.hIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON,
                                                      GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
    windowClass.hIconSm =
        static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON,
                                      GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    windowClass.lpszClassName = kClassName;
    if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        throw std::runtime_error("the window's class could not be registered");

    // Placed as designed on a screen of the desktop's density; moved to the density of
    // the screen it turns out to be on once it exists.
    const UINT dpi = SystemDpi();
    const double scale = ScaleOfDpi(dpi);
    const RECT frame = FrameAroundClient(layout::Scaled(layout::kClientWidth, scale),
                                         layout::Scaled(layout::kClientHeight, scale), kStyle, kExtendedStyle, dpi);
    CreateWindowExW(kExtendedStyle, kClassName, WideText(text::kWindowCaption).c_str(), kStyle,
                    layout::Scaled(layout::kWindowPlace.Left, scale), layout::Scaled(layout::kWindowPlace.Top, scale),
                    frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance, this);
    if (window_ == nullptr)
        throw std::runtime_error("the window could not be created: " + SystemErrorText(GetLastError()));

    // Where screen readers find the names of the controls that show none of their own.
    if (FAILED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                                reinterpret_cast<void**>(&accessibility_))))
        accessibility_ = nullptr;
    CreateControls();
    ApplyDpi(DpiOfWindow(window_));
}

Win32ToolWindow::~Win32ToolWindow()
{
    if (window_ != nullptr) DestroyWindow(window_);
    if (accessibility_ != nullptr) accessibility_->Release();
    for (HBITMAP bitmap : bitmaps_) DeleteObject(bitmap);
    for (const auto& [square, brush] : squareBrushes_) DeleteObject(brush);
}

void Win32ToolWindow::Show(int showCommand)
{
    ShowWindow(window_, showCommand);
    UpdateWindow(window_);
}

HWND Win32ToolWindow::Control(const std::string& name) const
{
    const auto found = controls_.find(name);
    return found == controls_.end() ? nullptr : found->second;
}

HWND Win32ToolWindow::NewControl(const std::string& name, const wchar_t* windowClass, const std::wstring& text,
                                 DWORD style, int id, int left, int top, int width, int height, bool sizedByText)
{
    const HWND control =
        CreateWindowExW(0, windowClass, text.c_str(), WS_CHILD | WS_CLIPSIBLINGS | style, 0, 0, 0, 0, window_,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    if (control == nullptr) throw std::runtime_error("the window's control " + name + " could not be created");
    controls_[name] = control;
    placed_.push_back({control, left, top, width, height, sizedByText});
    return control;
}

void Win32ToolWindow::CreateControls()
{
    using namespace layout;
    // Created in the order of the keyboard's focus (UPGRADE, the file-name field, Browse)
    // and, at UPGRADE's place, from the top down: UPGRADE covers the pictures, ERROR covers
    // DONE/NEW, which covers RUNNING. Windows' order of the controls is the creation order.
    const Box& box = kStateBox;
    const HWND upgrade =
        NewControl("Button4", WC_BUTTONW, WideText(form_.Button4.Text()), WS_TABSTOP | BS_PUSHBUTTON | BS_OWNERDRAW,
                   kUpgradeId, box.Left, box.Top, box.Width, box.Height);
    const HWND red = NewControl("Red", WC_BUTTONW, WideText(text::kErrorPicture), WS_TABSTOP | BS_OWNERDRAW, kRedId,
                                box.Left, box.Top, box.Width, box.Height);
    const HWND green = NewControl("Green", WC_BUTTONW, WideText(text::kDonePicture), WS_TABSTOP | BS_OWNERDRAW,
                                  kGreenId, box.Left, box.Top, box.Width, box.Height);
    const HWND yellow = NewControl("Yellow", WC_STATICW, WideText(text::kRunningPicture), SS_BITMAP, kYellowId,
                                   box.Left, box.Top, box.Width, box.Height);
    stateBoxFromTop_ = {upgrade, red, green, yellow};

    NewControl("Label16", WC_STATICW, WideText(text::kBootSoftwareCaption), WS_VISIBLE | SS_LEFT | SS_NOPREFIX,
               kOtherId, kBootSoftwareCaption.Left, kBootSoftwareCaption.Top, 0, 0, true);
    const HWND version = NewControl("Label15", WC_STATICW, L"", SS_LEFT | SS_NOPREFIX, kOtherId, kVersion.Left,
                                    kVersion.Top, 0, 0, true);
    NewControl("Label17", WC_STATICW, WideText(text::kProgramCaption), WS_VISIBLE | SS_LEFT | SS_NOPREFIX, kOtherId,
               kProgramCaption.Left, kProgramCaption.Top, 0, 0, true);
    const HWND progress = NewControl("ProgressBar1", PROGRESS_CLASSW, L"", PBS_SMOOTH, kOtherId, kProgress.Left,
                                     kProgress.Top, kProgress.Width, kProgress.Height);
    SendMessageW(progress, PBM_SETRANGE32, 0, kProgressRange);
    Annotate(progress, std::string(accessible_name::kProgress));

    const HWND fileName = NewControl("Edit1", WC_EDITW, L"", WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, kFileNameId,
                                     kFileName.Left, kFileName.Top, kFileName.Width, kFileName.Height);
    Annotate(fileName, std::string(accessible_name::kFileNameField));
    NewControl("BrowseHex", WC_BUTTONW, WideText(text::kBrowseCaption), WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
               kBrowseId, kBrowse.Left, kBrowse.Top, kBrowse.Width, kBrowse.Height);

    // The legend: the squares and captions over the group box, which lies under them.
    for (const LegendRow& row : kLegendRows) {
        const HWND square = NewControl(row.SquareName, WC_STATICW, L"    ", WS_VISIBLE | SS_LEFT | SS_NOPREFIX,
                                       kOtherId, kLegend.Left + kLegendSquareLeft, kLegend.Top + row.Top,
                                       kLegendSquareWidth, kLegendSquareHeight);
        squareBrushes_[square] = CreateSolidBrush(ToColorRef(row.Colour));
        Annotate(square, std::string(row.SquareAccessible));
        NewControl(row.CaptionName, WC_STATICW, WideText(row.Caption), WS_VISIBLE | SS_LEFT | SS_NOPREFIX, kOtherId,
                   kLegend.Left + kLegendCaptionLeft, kLegend.Top + row.Top, 0, 0, true);
    }
    NewControl("GroupBox1", WC_BUTTONW, WideText(text::kStatusCaption), WS_VISIBLE | BS_GROUPBOX, kOtherId,
               kLegend.Left, kLegend.Top, kLegend.Width, kLegend.Height);

    const HWND status =
        NewControl("StatusBar1", STATUSCLASSNAMEW, L"", CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER | CCS_NOMOVEY,
                   kStatusId, kStatusLine.Left, kStatusLine.Top, kStatusLine.Width, kStatusLine.Height);
    int parts[] = {-1};
    SendMessageW(status, SB_SETPARTS, 1, reinterpret_cast<LPARAM>(parts));
    const HWND lampOff = NewControl("TxLedOff", WC_STATICW, WideText(accessible_name::kLampWaiting), SS_BITMAP,
                                    kOtherId, kLamp.Left, kLamp.Top, kLamp.Width, kLamp.Height);
    const HWND lampLit = NewControl("TxLed", WC_STATICW, WideText(accessible_name::kLampSending), SS_BITMAP, kOtherId,
                                    kLamp.Left, kLamp.Top, kLamp.Width, kLamp.Height);

    // Windows' order of the controls, the first on top, is the order made.
    for (const Placed& placed : placed_)
        SetWindowPos(placed.Control, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

    // The status line's tooltip, shown while the pointer rests on the line.
    statusToolTips_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                                      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr,
                                      GetModuleHandleW(nullptr), nullptr);
    if (statusToolTips_ != nullptr) {
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = window_;
        tool.uId = reinterpret_cast<UINT_PTR>(status);
        tool.lpszText = const_cast<wchar_t*>(L"");
        SendMessageW(statusToolTips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }

    // The elements that lie outside the window (the command buttons, the port list, the
    // diagnostic labels) have no control: nobody could see them.
    const auto showOrHide = [this](HWND control, bool visible) { ShowOrHide(control, visible); };
    for (const auto& [element, control] :
         {std::pair{&form_.Yellow, yellow}, std::pair{&form_.Green, green}, std::pair{&form_.Red, red},
          std::pair{&form_.TxLedOff, lampOff}, std::pair{&form_.TxLed, lampLit}})
        mirrors_.MirrorVisibility(*element, control, showOrHide);
    mirrors_.Mirror(form_.Button4, [this, upgrade](Property property) {
        if (property == Property::Visible) ShowOrHide(upgrade, form_.Button4.Visible());
        if (property == Property::Text) SetWindowTextW(upgrade, WideText(form_.Button4.Text()).c_str());
        if (property == Property::FontColour || property == Property::Text) InvalidateRect(upgrade, nullptr, TRUE);
    });
    mirrors_.Mirror(form_.Label15, [this, version](Property property) {
        if (property == Property::Visible) ShowOrHide(version, form_.Label15.Visible());
        if (property == Property::Text) {
            SetWindowTextW(version, WideText(form_.Label15.Text()).c_str());
            PlaceAgain(version);
        }
    });
    mirrors_.Mirror(form_.ProgressBar1, [this, progress](Property property) {
        if (property == Property::Visible) ShowOrHide(progress, form_.ProgressBar1.Visible());
        if (property == Property::Position) SendMessageW(progress, PBM_SETPOS, form_.ProgressBar1.Position(), 0);
    });
    mirrors_.Mirror(form_.Edit1, [this, fileName](Property property) {
        if (property == Property::Visible) ShowOrHide(fileName, form_.Edit1.Visible());
        // The user's own typing comes back here unchanged: leave the caret where it is.
        const std::wstring text = WideText(form_.Edit1.Text());
        if (property == Property::Text && WindowText(fileName) != text) {
            settingFileName_ = true;
            SetWindowTextW(fileName, text.c_str());
            settingFileName_ = false;
        }
    });
    mirrors_.Mirror(form_.StatusBar1, [this, status](Property property) {
        if (property == Property::Visible) ShowOrHide(status, form_.StatusBar1.Visible());
        if (property == Property::Text) ShowStatus();
    });
}

void Win32ToolWindow::ApplyDpi(UINT dpi)
{
    if (dpi == dpi_) return;
    dpi_ = dpi;
    scale_ = ScaleOfDpi(dpi);
    windowFont_ = WindowFont(scale_);
    captionFont_ = UpgradeCaptionFont(scale_);
    for (const Placed& placed : placed_) {
        SendMessageW(placed.Control, WM_SETFONT, reinterpret_cast<WPARAM>(windowFont_.get()), FALSE);
        PlaceControl(placed);
    }
    UpdatePictures();
    if (statusToolTips_ != nullptr) {
        SendMessageW(statusToolTips_, WM_SETFONT, reinterpret_cast<WPARAM>(windowFont_.get()), FALSE);
        SendMessageW(statusToolTips_, TTM_SETMAXTIPWIDTH, 0, layout::Scaled(400, scale_));
    }
    ShowStatus();
    FitClient();
    InvalidateRect(window_, nullptr, TRUE);
}

void Win32ToolWindow::FitClient()
{
    // The frame as it is drawn at this density, around the client area of the layout's
    // size: measured, since the frame's parts grow with the density as the system decides.
    RECT frame{}, client{};
    GetWindowRect(window_, &frame);
    GetClientRect(window_, &client);
    const int frameWidth = static_cast<int>(frame.right - frame.left - client.right);
    const int frameHeight = static_cast<int>(frame.bottom - frame.top - client.bottom);
    SetWindowPos(window_, nullptr, 0, 0, layout::Scaled(layout::kClientWidth, scale_) + frameWidth,
                 layout::Scaled(layout::kClientHeight, scale_) + frameHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32ToolWindow::PlaceControl(const Placed& placed)
{
    int width = layout::Scaled(placed.Width, scale_), height = layout::Scaled(placed.Height, scale_);
    if (placed.SizedByText) {
        // A label is as large as its text.
        const SIZE extent = TextExtent(placed.Control, windowFont_.get(), WindowText(placed.Control));
        width = static_cast<int>(extent.cx);
        height = static_cast<int>(extent.cy);
    }
    SetWindowPos(placed.Control, nullptr, layout::Scaled(placed.Left, scale_), layout::Scaled(placed.Top, scale_),
                 width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32ToolWindow::PlaceAgain(HWND control)
{
    for (const Placed& placed : placed_)
        if (placed.Control == control) PlaceControl(placed);
}

void Win32ToolWindow::UpdatePictures()
{
    running_ = RunningPixels(scale_);
    done_ = DonePixels(scale_);
    error_ = ErrorPixels(scale_);
    lampLit_ = LampPixels(true, scale_);
    lampDark_ = LampPixels(false, scale_);
    std::vector<HBITMAP> old = std::move(bitmaps_);
    bitmaps_.clear();
    const int boxWidth = layout::Scaled(layout::kStateBox.Width, scale_);
    const int boxHeight = layout::Scaled(layout::kStateBox.Height, scale_);
    const int lampSide = layout::Scaled(layout::kLamp.Width, scale_);
    // Each picture drawn unscaled from the top-left corner of its box, cut at its edges.
    const struct {
        const char* control;
        const PixelImage& image;
        int width, height;
    } shown[] = {{"Yellow", running_, boxWidth, boxHeight},
                 {"TxLed", lampLit_, lampSide, lampSide},
                 {"TxLedOff", lampDark_, lampSide, lampSide}};
    for (const auto& [name, image, width, height] : shown) {
        const HBITMAP bitmap = NewBitmap(image, width, height);
        if (bitmap == nullptr) continue;
        bitmaps_.push_back(bitmap);
        SendMessageW(Control(name), STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
        PlaceAgain(Control(name));  // the picture does not resize its box
    }
    for (HBITMAP bitmap : old) DeleteObject(bitmap);
    for (const char* name : {"Red", "Green", "Button4"}) InvalidateRect(Control(name), nullptr, TRUE);
}

void Win32ToolWindow::ShowOrHide(HWND control, bool visible)
{
    // The focus as it is, or as it will be when the window is active again.
    const bool active = GetActiveWindow() == window_;
    HWND focus = active ? GetFocus() : savedFocus_;
    // A hidden control leaves the focus with the window, not with the next control: the
    // file-name field would otherwise take it with its text selected, and the next key
    // pressed would replace the name.
    if (!visible && focus == control) focus = window_;
    ShowWindow(control, visible ? SW_SHOWNA : SW_HIDE);
    focus = WithStateBoxFocus(focus);
    if (!active) {
        savedFocus_ = focus;
    } else if (focus != nullptr && focus != GetFocus()) {
        SetFocus(focus);
    }
}

HWND Win32ToolWindow::WithStateBoxFocus(HWND focus) const
{
    // Focus that no control holds goes to what is on top at UPGRADE's place, if it takes
    // focus: DONE/NEW or ERROR when they replace UPGRADE, UPGRADE when it comes back. So a
    // keyboard goes from one upgrade to the next without a mouse, and focus that the user
    // put elsewhere stays there.
    if (focus != window_ && focus != nullptr) return focus;
    for (HWND top : stateBoxFromTop_) {
        if (!IsWindowVisible(top)) continue;
        if (GetWindowLongPtrW(top, GWL_STYLE) & WS_TABSTOP) return top;
        break;
    }
    return focus;
}

void Win32ToolWindow::ShowStatus()
{
    const HWND status = Control("StatusBar1");
    const std::wstring text = WideText(form_.StatusBar1.Text());
    const std::wstring detail = WideText(form_.StatusBar1.Detail());
    // Without the part's sunken border: one line of text, as a label shows it.
    SendMessageW(status, SB_SETTEXTW, SBT_NOBORDERS, reinterpret_cast<LPARAM>(text.c_str()));
    // The room the line leaves its text, less the part's margins.
    RECT part{};
    SendMessageW(status, SB_GETRECT, 0, reinterpret_cast<LPARAM>(&part));
    const int room =
        static_cast<int>(part.right - part.left) - 2 * GetSystemMetrics(SM_CXEDGE) - layout::Scaled(4, scale_);
    const bool cut = TextExtent(status, windowFont_.get(), text).cx > room;
    statusToolTip_ = !detail.empty() ? detail : cut ? text : std::wstring();
    if (statusToolTips_ != nullptr) {
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.hwnd = window_;
        tool.uId = reinterpret_cast<UINT_PTR>(status);
        tool.lpszText = statusToolTip_.data();
        SendMessageW(statusToolTips_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
        SendMessageW(statusToolTips_, TTM_ACTIVATE, !statusToolTip_.empty(), 0);
    }
    // For screen readers, the whole of what the line says.
    Annotate(status, Utf8Text(!detail.empty() ? detail : text));
}

void Win32ToolWindow::Annotate(HWND control, const std::string& name)
{
    if (accessibility_ == nullptr) return;
    const std::wstring wide = WideText(name);
    if (SUCCEEDED(accessibility_->SetHwndPropStr(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                                                 PROPID_ACC_NAME, wide.c_str())))
        annotated_.push_back(control);
}

bool Win32ToolWindow::TakeDialogMessage(MSG& message)
{
    if (window_ == nullptr) return false;
    // Held down, Return or Enter clicks a button once, as Space does: a key left down (the
    // key that answered a box, whose release never came) would otherwise click UPGRADE, or
    // DONE/NEW, at the keyboard's repeat rate, starting the run afresh each time. A repeat
    // is a key-down whose key was down before it.
    constexpr LPARAM kWasDown = LPARAM{1} << 30;
    const bool repeated = message.message == WM_KEYDOWN && message.wParam == VK_RETURN && (message.lParam & kWasDown);
    if (repeated && (message.hwnd == window_ || IsChild(window_, message.hwnd))) return true;
    return IsDialogMessageW(window_, &message) != FALSE;
}

void Win32ToolWindow::Clicked(int id)
{
    switch (id) {
    case kUpgradeId:
        form_.Dispatch(&TForm1::Button4Click);
        break;
    case kGreenId:
        form_.Dispatch(&TForm1::GreenClick);
        break;
    case kRedId:
        form_.Dispatch(&TForm1::RedClick);
        break;
    case kBrowseId:
        form_.Dispatch(&TForm1::BrowseHexClick);
        break;
    default:
        break;
    }
}

void Win32ToolWindow::DrawButton(const DRAWITEMSTRUCT& item)
{
    const HDC dc = item.hDC;
    RECT area = item.rcItem;
    if (item.CtlID == kGreenId || item.CtlID == kRedId) {
        // The picture, unscaled from the top-left corner: it draws its own focus.
        const PixelImage& image = item.CtlID == kGreenId ? done_ : error_;
        const HBITMAP bitmap =
            NewBitmap(image, static_cast<int>(area.right - area.left), static_cast<int>(area.bottom - area.top));
        if (bitmap == nullptr) return;
        const HDC source = CreateCompatibleDC(dc);
        const HGDIOBJ before = SelectObject(source, bitmap);
        BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, source, 0, 0, SRCCOPY);
        SelectObject(source, before);
        DeleteDC(source);
        DeleteObject(bitmap);
        return;
    }
    // UPGRADE: a push button as the system draws one, its caption in the caption's colour.
    const bool pressed = (item.itemState & ODS_SELECTED) != 0;
    RECT inside = area;
    if (const HTHEME theme = IsAppThemed() ? OpenThemeData(item.hwndItem, L"BUTTON") : nullptr) {
        const int state = pressed ? PBS_PRESSED : (item.itemState & ODS_FOCUS) ? PBS_DEFAULTED : PBS_NORMAL;
        DrawThemeParentBackground(item.hwndItem, dc, &area);
        DrawThemeBackground(theme, dc, BP_PUSHBUTTON, state, &area, nullptr);
        GetThemeBackgroundContentRect(theme, dc, BP_PUSHBUTTON, state, &area, &inside);
        CloseThemeData(theme);
    } else {
        DrawFrameControl(dc, &inside, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0));
        InflateRect(&inside, -GetSystemMetrics(SM_CXEDGE), -GetSystemMetrics(SM_CYEDGE));
    }
    const Colour colour = form_.Button4.FontColour();
    SetTextColor(dc,
                 colour == kWindowText ? GetSysColor(COLOR_WINDOWTEXT) : RGB(colour.Red, colour.Green, colour.Blue));
    SetBkMode(dc, TRANSPARENT);
    const HGDIOBJ before = SelectObject(dc, captionFont_.get());
    RECT caption = inside;
    if (pressed) OffsetRect(&caption, 1, 1);
    const std::wstring text = WindowText(item.hwndItem);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &caption,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, before);
    if ((item.itemState & ODS_FOCUS) && !(item.itemState & ODS_NOFOCUSRECT)) {
        InflateRect(&inside, -1, -1);
        DrawFocusRect(dc, &inside);
    }
}

LRESULT Win32ToolWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        const int code = HIWORD(wParam);
        if (code == BN_CLICKED) {
            Clicked(id);
        } else if (id == kFileNameId && code == EN_CHANGE && !settingFileName_) {
            form_.Edit1.SetText(Utf8Text(WindowText(Control("Edit1"))));
        }
        return 0;
    }
    case DM_GETDEFID: {
        // Return clicks the button that has the focus, as Space does.
        const HWND focus = GetFocus();
        const int id = focus != nullptr && GetParent(focus) == window_ ? GetDlgCtrlID(focus) : 0;
        if (id == kUpgradeId || id == kGreenId || id == kRedId || id == kBrowseId) return MAKELRESULT(id, DC_HASDEFID);
        return 0;
    }
    case WM_DRAWITEM:
        DrawButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    case WM_CTLCOLORSTATIC: {
        // The labels on the window's face; the legend's squares in their colours.
        const auto dc = reinterpret_cast<HDC>(wParam);
        const auto square = squareBrushes_.find(reinterpret_cast<HWND>(lParam));
        if (square == squareBrushes_.end()) {
            SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
            SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        }
        LOGBRUSH colour{};
        GetObjectW(square->second, sizeof colour, &colour);
        SetBkColor(dc, colour.lbColor);
        return reinterpret_cast<LRESULT>(square->second);
    }
    case WM_ACTIVATE:
        // The focus is the window's own: kept while another window is active, given back after.
        if (LOWORD(wParam) == WA_INACTIVE) {
            const HWND focus = GetFocus();
            if (focus != nullptr && GetParent(focus) == window_) savedFocus_ = focus;
        } else {
            const HWND saved = savedFocus_ != nullptr && IsWindowVisible(savedFocus_) ? savedFocus_ : nullptr;
            if (const HWND focus = WithStateBoxFocus(saved)) SetFocus(focus);
        }
        return 0;
    case WM_DPICHANGED: {
        // Moved to a screen of another density: the window's layout at that density, at
        // the place Windows suggests.
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(window_, nullptr, suggested->left, suggested->top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        ApplyDpi(HIWORD(wParam));
        return 0;
    }
    case WM_DESTROY:
        for (HWND control : annotated_)
            accessibility_->ClearHwndProps(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, &PROPID_ACC_NAME,
                                           1);
        annotated_.clear();
        return 0;
    case WM_NCDESTROY:
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        window_ = nullptr;
        if (Closed) Closed();
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

}  // namespace quillon
