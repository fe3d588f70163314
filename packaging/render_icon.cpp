// Writes the program's icon, bitmaps and a scalable drawing from the same code:
//   render_icon FOLDER NAME   for the icon theme: FOLDER/48x48/apps/NAME.png,
//                             FOLDER/128x128/apps/NAME.png and FOLDER/scalable/apps/NAME.svg
//                             (run by the build)
//   render_icon --ico FILE    for Windows: one icon file with the sizes Windows shows, 16 to
//                             256 pixels, each a PNG image (packaging/windows/quillon-tool.ico
//                             is made so; the Windows build, which has no Qt, takes it from there)
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QtEndian>
#include <cstdio>
#include <cstring>

#include "packaging/ToolIconSvg.h"
#include "window/qt/ToolIcon.h"

namespace {

constexpr int kWindowsIconSizes[] = {16, 20, 24, 32, 40, 48, 64, 128, 256};

void Append16(QByteArray& bytes, quint16 value)
{
    const quint16 little = qToLittleEndian(value);
    bytes.append(reinterpret_cast<const char*>(&little), sizeof little);
}

void Append32(QByteArray& bytes, quint32 value)
{
    const quint32 little = qToLittleEndian(value);
    bytes.append(reinterpret_cast<const char*>(&little), sizeof little);
}

// The icon file: its header, a directory entry per image, then the images as PNG, which
// Windows takes at every size since Vista.
QByteArray IconFile()
{
    QList<QByteArray> images;
    for (int size : kWindowsIconSizes) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        quillon::ToolIcon(size).save(&buffer, "PNG");
        images.append(png);
    }
    QByteArray file;
    Append16(file, 0);  // reserved
    Append16(file, 1);  // an icon
    Append16(file, static_cast<quint16>(images.size()));
    quint32 offset = 6 + 16 * static_cast<quint32>(images.size());
    for (qsizetype i = 0; i < images.size(); ++i) {
        const int size = kWindowsIconSizes[i];
        file.append(static_cast<char>(size == 256 ? 0 : size));  // 0 stands for 256
        file.append(static_cast<char>(size == 256 ? 0 : size));
        file.append('\0');   // no palette
        file.append('\0');   // reserved
        Append16(file, 1);   // planes
        Append16(file, 32);  // bits per pixel
        Append32(file, static_cast<quint32>(images[i].size()));
        Append32(file, offset);
        offset += static_cast<quint32>(images[i].size());
    }
    for (const QByteArray& image : images) file.append(image);
    return file;
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return !bytes.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace

int main(int argc, char* argv[])
{
    const bool ico = argc == 3 && std::strcmp(argv[1], "--ico") == 0;
    if (argc != 3) {
        std::fprintf(stderr, "usage: render_icon FOLDER NAME\n       render_icon --ico FILE\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    if (ico) return WriteFile(argv[2], IconFile()) ? 0 : 1;
    const QString root = argv[1], name = argv[2];
    for (int size : {48, 128}) {
        const QString folder = QString("%1/%2x%2/apps").arg(root).arg(size);
        QDir().mkpath(folder);
        if (!quillon::ToolIcon(size).save(folder + "/" + name + ".png")) return 1;
    }
    QDir().mkpath(root + "/scalable/apps");
    return WriteFile(root + "/scalable/apps/" + name + ".svg", quillon::ToolIconSvg()) ? 0 : 1;
}
