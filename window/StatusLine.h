#pragma once
// The status line: one line of text at fixed bounds, left-aligned and cut at its right
// edge; a cut text is shown whole as the line's tooltip. For screen readers it is a status
// bar whose name is its whole text, announced as it changes.
#include <QLabel>

namespace quillon {

class StatusLine : public QLabel {
    Q_OBJECT
public:
    explicit StatusLine(QWidget* parent);
    void ShowText(const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void UpdateToolTip();
};

}  // namespace quillon
