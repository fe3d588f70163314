#pragma once
// The program's window on the Win32 API: a standard control for each of the logic's
// visible elements at its place (window/Layout.h), scaled to the density of the screen it
// is on, each mirroring its element (visible, text, caption colour, progress) and each
// click handed to the element's handler. The window decides nothing; the logic does.
//
// The controls are Windows' own, so that the keyboard and screen readers find them as
// they find any dialog's: push buttons for UPGRADE, DONE/NEW and ERROR (the two pictures
// drawn by the window, named by their captions), pictures for RUNNING and the lamp,
// labels, a progress bar, an edit field, a group box, a status bar.
#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/TForm1.h"
#include "window/ElementMirrors.h"
#include "window/PictureDesign.h"
#include "window/win32/WindowFonts.h"

struct IAccPropServices;

namespace quillon {

class Win32ToolWindow {
public:
    // Made on the thread that runs the logic; shown with Show.
    explicit Win32ToolWindow(TForm1& form);
    ~Win32ToolWindow();
    Win32ToolWindow(const Win32ToolWindow&) = delete;
    Win32ToolWindow& operator=(const Win32ToolWindow&) = delete;

    HWND Handle() const { return window_; }
    void Show(int showCommand);

    // The control that shows the element or part of the window of that name (Button4,
    // Yellow, Green, Red, Label15, ProgressBar1, Edit1, BrowseHex, StatusBar1, TxLedOff,
    // TxLed, Label16, Label17, GroupBox1, Label12 ... Label14, RunningSquare, ErrorSquare,
    // FinishedSquare); none for the elements outside the window, which have no control.
    HWND Control(const std::string& name) const;
    // The layout's scale: device pixels per window pixel on the screen the window is on.
    double Scale() const { return scale_; }
    // What the status line's tooltip shows: the whole of what a short text says, or the
    // text that the line cuts off; empty when there is no tooltip.
    const std::wstring& StatusToolTip() const { return statusToolTip_; }

    // Takes the message if it is the window's keyboard navigation (Tab between the
    // controls, Space and Return on a button): for the event loop's PreTranslate.
    bool TakeDialogMessage(MSG& message);
    // Told once the window has been closed (its close box, Alt+F4).
    std::function<void()> Closed;

private:
    struct Procedures;
    friend struct Procedures;
    struct Placed {
        HWND Control;
        int Left, Top, Width, Height;  // in window pixels; a label's size follows its text
        bool SizedByText;
    };

    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    HWND NewControl(const std::string& name, const wchar_t* windowClass, const std::wstring& text, DWORD style, int id,
                    int left, int top, int width, int height, bool sizedByText = false);
    void CreateControls();
    // The layout, the fonts and the pictures at the scale of a screen of `dpi`.
    void ApplyDpi(UINT dpi);
    void PlaceControl(const Placed& placed);
    // The control placed again, after a change of its text or picture.
    void PlaceAgain(HWND control);
    void FitClient();
    void UpdatePictures();
    void ShowOrHide(HWND control, bool visible);
    HWND WithStateBoxFocus(HWND focus) const;
    void ShowStatus();
    void Annotate(HWND control, const std::string& name);
    void DrawButton(const DRAWITEMSTRUCT& item);
    void Clicked(int id);

    TForm1& form_;
    HWND window_ = nullptr;
    UINT dpi_ = 0;  // the density the layout is at; none yet
    double scale_ = 1;
    std::map<std::string, HWND> controls_;
    std::vector<Placed> placed_;
    std::vector<HWND> stateBoxFromTop_;  // UPGRADE, ERROR, DONE/NEW, RUNNING
    ElementMirrors mirrors_;
    HWND statusToolTips_ = nullptr;
    std::wstring statusToolTip_;
    HWND savedFocus_ = nullptr;  // the control with the focus while the window is not active
    bool settingFileName_ = false;

    Font windowFont_;
    Font captionFont_;
    // What the pictures show at the current scale.
    PixelImage running_{0, 0, 0}, done_{0, 0, 0}, error_{0, 0, 0}, lampLit_{0, 0, 0}, lampDark_{0, 0, 0};
    std::vector<HBITMAP> bitmaps_;  // those the controls show
    std::map<HWND, HBRUSH> squareBrushes_;
    IAccPropServices* accessibility_ = nullptr;
    std::vector<HWND> annotated_;
};

}  // namespace quillon
