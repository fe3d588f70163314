/*
 * Paints a fixed image and emits clicked() for a left press released inside the widget, pressed_
 * linking the two events.
 */
#include "window/PictureWidget.h"

#include <QMouseEvent>
#include <QPainter>

namespace quillon {

PictureWidget::PictureWidget(QImage image, QWidget* parent) : QWidget(parent), image_(std::move(image))
{
    // Qt then skips erasing the background, so the image has to cover the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureWidget::paintEvent(QPaintEvent*)
{
    QPainter(this).drawImage(QPoint(0, 0), image_);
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

}  // namespace quillon
