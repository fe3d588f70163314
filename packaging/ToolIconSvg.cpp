#include "packaging/ToolIconSvg.h"

#include <QBuffer>
#include <QPainter>
#include <QSvgGenerator>

#include "window/qt/ToolIcon.h"

namespace quillon {

QByteArray ToolIconSvg()
{
    QBuffer buffer;
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize({kToolIconGrid, kToolIconGrid});
    svg.setViewBox(QRect(0, 0, kToolIconGrid, kToolIconGrid));
    svg.setTitle("Quillon Tool");
    QPainter painter;
    if (!painter.begin(&svg)) return {};
    DrawToolIcon(painter);
    // Ending the painter finishes the document, so the buffer is read afterwards.
    if (!painter.end()) return {};
    return buffer.data();
}

}  // namespace quillon
