#pragma once
// The program's window: the widgets of the logic's elements at their places, each one
// mirroring its element (visible, text, caption colour, progress) and each click handed
// to the element's handler. The window decides nothing; the logic does.
#include <QWidget>
#include <functional>
#include <vector>

#include "app/TForm1.h"
#include "window/ElementMirrors.h"
#include "window/qt/HeldKeyFilter.h"

class QLabel;

namespace quillon {

class ToolWindow : public QWidget {
    Q_OBJECT
public:
    explicit ToolWindow(TForm1& form);
    ToolWindow(const ToolWindow&) = delete;
    ToolWindow& operator=(const ToolWindow&) = delete;

private:
    void BuildLegend();
    void ShowOrHide(QWidget* widget, bool visible);
    QLabel* NewLabel(const char* name, const QString& text, QPoint place, QWidget* parent);

    TForm1& form_;
    ElementMirrors mirrors_;
    HeldKeyFilter heldKeys_;
    std::vector<QWidget*> stateBoxFromTop_;  // the four widgets at UPGRADE's place, top first
};

}  // namespace quillon
