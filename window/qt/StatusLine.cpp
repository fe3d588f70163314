#include "window/qt/StatusLine.h"

#include "window/qt/Accessibility.h"

namespace quillon {

StatusLine::StatusLine(QWidget* parent) : QLabel(parent)
{
    InstallWindowAccessibility();
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setIndent(2);
}

void StatusLine::ShowText(const QString& text, const QString& detail)
{
    detail_ = detail;
    setText(text);
    UpdateToolTip();
}

void StatusLine::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    UpdateToolTip();
}

void StatusLine::UpdateToolTip()
{
    // The room QLabel leaves the text: its contents less the margins and, on the left,
    // the indent.
    const int room = contentsRect().width() - 2 * margin() - std::max(indent(), 0);
    const bool cut = fontMetrics().horizontalAdvance(text()) > room;
    setToolTip(!detail_.isEmpty() ? detail_ : cut ? text() : QString());
}

}  // namespace quillon
