#include "window/qt/Dialogs.h"

#include <QFileDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

#include "window/qt/ShownText.h"

namespace quillon {

namespace {

// What a window manager's title bar puts beside the title: an icon, the buttons, margins.
constexpr int kTitleBarRoom = 140;

}  // namespace

int BoxWidthForTitle()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(Shown(text::kMessageBoxTitle)) + kTitleBarRoom;
}

namespace {

// Centred on the screen, as the window is small and may lie anywhere.
void RunBox(QMessageBox::Icon icon, const std::string& message)
{
    QMessageBox box(icon, Shown(text::kMessageBoxTitle), QString::fromStdString(message), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    // The box is as wide as its text needs, and a short text ("No file selected") leaves a
    // window manager too little room for the whole title: a row of nothing keeps it wider.
    if (auto* layout = qobject_cast<QGridLayout*>(box.layout()))
        layout->addItem(new QSpacerItem(BoxWidthForTitle(), 0), layout->rowCount(), 0, 1, layout->columnCount());
    box.exec();
}

}  // namespace

void ShowErrorBox(const std::string& message)
{
    RunBox(QMessageBox::Critical, message);
}

void ShowMessageBox(const std::string& message)
{
    RunBox(QMessageBox::NoIcon, message);
}

std::optional<std::string> ExecuteFileDialog(const OpenDialog& dialog, QWidget* parent)
{
    QFileDialog fileDialog(parent, QString(), QString(), QString::fromStdString(dialog.Filter));
    fileDialog.setObjectName("OpenDialogHex");
    fileDialog.setAcceptMode(QFileDialog::AcceptOpen);
    fileDialog.setFileMode(QFileDialog::ExistingFile);
    // The filter is shown by its name, "hex file"; it still matches "*.hex".
    fileDialog.setOption(QFileDialog::HideNameFilterDetails);
    if (!dialog.FileName.empty()) fileDialog.selectFile(QString::fromStdString(dialog.FileName));
    if (fileDialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = fileDialog.selectedFiles();
    if (files.isEmpty()) return std::nullopt;
    return files.front().toStdString();
}

}  // namespace quillon
