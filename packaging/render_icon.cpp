// Writes the program's icon as PNG files for the icon theme: FOLDER/48x48/apps/NAME.png
// and FOLDER/128x128/apps/NAME.png. Run by the build.
#include <QDir>
#include <QGuiApplication>
#include <cstdio>

#include "window/ToolIcon.h"

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: render_icon FOLDER NAME\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    for (int size : {48, 128}) {
        const QString folder = QString("%1/%2x%2/apps").arg(argv[1]).arg(size);
        QDir().mkpath(folder);
        if (!quillon::ToolIcon(size).save(folder + "/" + argv[2] + ".png")) return 1;
    }
    return 0;
}
