#include "window/qt/ToolIcon.h"

#include <QPainter>
#include <QPolygonF>

#include "window/qt/Pictures.h"

namespace quillon {

void DrawToolIcon(QPainter& painter)
{
    painter.setPen(Qt::NoPen);
    auto fill = [&](QRectF rect, QRgb colour) { painter.fillRect(rect, QColor(colour)); };

    fill({4, 4, 40, 40}, kOutline);
    fill({5, 5, 38, 38}, kOuterShadow);
    fill({5, 5, 37, 37}, kInnerShadow);
    fill({5, 5, 36, 36}, kHighlight);
    fill({7, 7, 34, 34}, kLimeFace);

    painter.setBrush(QColor(kOutline));
    painter.drawPolygon(QPolygonF({{24, 10}, {36, 23}, {29, 23}, {29, 32}, {19, 32}, {19, 23}, {12, 23}}));
    fill({12, 34, 24, 3}, kOutline);
}

QImage ToolIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / double(kToolIconGrid), size / double(kToolIconGrid));
    DrawToolIcon(painter);
    return image;
}

}  // namespace quillon
