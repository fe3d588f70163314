/*
 * Shows modal message boxes and a chooser for one existing file; each call blocks in a nested
 * event loop until the user closes the dialog.
 */
#include "window/Dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace quillon {

namespace {

constexpr const char* kBoxTitle = "Quillon Tool";

// Centred on the screen, as the window is small and may lie anywhere.
void RunBox(QMessageBox::Icon icon, const std::string& message)
{
    QMessageBox box(icon, kBoxTitle, QString::fromStdString(message), QMessageBox::Ok);
    // Under Qt's default AutoText, a message that looks like HTML would be rendered as markup
    // instead of shown literally.
    box.setTextFormat(Qt::PlainText);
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
    if (!dialog.FileName.empty()) fileDialog.selectFile(QString::fromStdString(dialog.FileName));
    // Cancelling returns nullopt, which the caller can tell apart from a chosen path.
    if (fileDialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = fileDialog.selectedFiles();
    if (files.isEmpty()) return std::nullopt;
    return files.front().toStdString();
}

}  // namespace quillon
