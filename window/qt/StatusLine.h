#pragma once
// The status line: one line of text at fixed bounds, left-aligned and cut at its right
// edge; a cut text, or the whole of what a short text says, is the line's tooltip. For
// screen readers it is a status bar whose name is that whole text, announced as it changes.
#include <QLabel>

namespace quillon {

class StatusLine : public QLabel {
    Q_OBJECT
public:
    explicit StatusLine(QWidget* parent);
    // detail: the whole of what the text says in short, if it does.
    void ShowText(const QString& text, const QString& detail = {});
    // What the line stands for in full: the detail behind a short text, else the text.
    QString WholeText() const { return detail_.isEmpty() ? text() : detail_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void UpdateToolTip();

    QString detail_;
};

}  // namespace quillon
