#include "window/qt/PictureWidget.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "window/qt/Accessibility.h"

namespace quillon {

PictureWidget::PictureWidget(Drawing drawing, Kind kind, const QString& accessibleName, QWidget* parent)
    : QWidget(parent), drawing_(std::move(drawing)), kind_(kind)
{
    InstallWindowAccessibility();
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(accessibleName);
    if (Clicks()) setFocusPolicy(Qt::StrongFocus);
}

QImage PictureWidget::Shown()
{
    const qreal ratio = devicePixelRatioF();
    if (drawn_.isNull() || drawn_.devicePixelRatio() != ratio) drawn_ = drawing_(ratio);
    return drawn_;
}

void PictureWidget::paintEvent(QPaintEvent*)
{
    QPainter(this).drawImage(QPoint(0, 0), Shown());
}

void PictureWidget::mousePressEvent(QMouseEvent* event)
{
    pressed_ = event->button() == Qt::LeftButton;
}

void PictureWidget::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    if (click) emit clicked();
}

void PictureWidget::keyPressEvent(QKeyEvent* event)
{
    const bool clickKey =
        event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!Clicks() || !clickKey) return QWidget::keyPressEvent(event);
    // Held down, the key clicks once.
    if (!event->isAutoRepeat()) emit clicked();
}

}  // namespace quillon
