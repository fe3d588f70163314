// Writes the program's icon for the icon theme, bitmaps and a scalable drawing from the
// same code: FOLDER/48x48/apps/NAME.png, FOLDER/128x128/apps/NAME.png and
// FOLDER/scalable/apps/NAME.svg. Run by the build.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <cstdio>

#include "packaging/ToolIconSvg.h"
#include "window/qt/ToolIcon.h"

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: render_icon FOLDER NAME\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QString root = argv[1], name = argv[2];
    for (int size : {48, 128}) {
        const QString folder = QString("%1/%2x%2/apps").arg(root).arg(size);
        QDir().mkpath(folder);
        if (!quillon::ToolIcon(size).save(folder + "/" + name + ".png")) return 1;
    }
    const QByteArray svg = quillon::ToolIconSvg();
    QDir().mkpath(root + "/scalable/apps");
    QFile file(root + "/scalable/apps/" + name + ".svg");
    return !svg.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(svg) == svg.size() ? 0 : 1;
}
