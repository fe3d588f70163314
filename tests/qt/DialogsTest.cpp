// The window's real boxes and file dialog: what they show, what they return, and that
// timers go on while they are open (an upgrade in progress continues).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <fstream>
#include <functional>

#include "tests/support/TempFolder.h"
#include "window/qt/Dialogs.h"

namespace quillon::test {
namespace {

// Ticks every 10 ms while the box or dialog that `open` shows is up; after a few ticks
// hands it to `answer`, which closes it. So `open` returns only if timers ran meanwhile.
int TicksWhileOpen(const std::function<void()>& open, const std::function<void(QWidget*)>& answer)
{
    int ticks = 0;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (++ticks != 5) return;
        QWidget* modal = QApplication::activeModalWidget();
        EXPECT_NE(modal, nullptr);
        if (modal) answer(modal);
    });
    timer.start();
    open();
    return ticks;
}

TEST(Dialogs, TheMessageAndErrorBoxesShowTheirTextWhileTimersRun)
{
    const struct {
        std::function<void(const std::string&)> show;
        QMessageBox::Icon icon;
    } boxes[] = {{ShowMessageBox, QMessageBox::NoIcon}, {ShowErrorBox, QMessageBox::Critical}};
    for (const auto& box : boxes) {
        const int ticks = TicksWhileOpen([&] { box.show("No file selected <b>"); },
                                         [&](QWidget* modal) {
                                             auto* shown = qobject_cast<QMessageBox*>(modal);
                                             ASSERT_NE(shown, nullptr);
                                             EXPECT_EQ(shown->text(), "No file selected <b>");
                                             EXPECT_EQ(shown->icon(), box.icon);
                                             EXPECT_EQ(shown->standardButtons(), QMessageBox::Ok);
                                             // Room for a window manager to show the
                                             // whole title, however short the text.
                                             EXPECT_EQ(shown->windowTitle(), "Quillon Tool");
                                             EXPECT_GE(shown->width(), BoxWidthForTitle());
                                             shown->button(QMessageBox::Ok)->click();
                                         });
        EXPECT_GE(ticks, 5);
    }
}

TEST(Dialogs, TheFileDialogOpensWithTheFileItLastReturnedAndGivesTheFullPath)
{
    const TempFolder folder("quillon-file-dialog");
    const auto last = folder.Path("last.hex");
    const auto next = folder.Path("next.hex");
    std::ofstream(last) << ":00000001FF\n";
    std::ofstream(next) << ":00000001FF\n";

    std::optional<std::string> chosen;
    const int ticks = TicksWhileOpen(
        [&] {
            chosen = ExecuteFileDialog({"hex file (*.hex)", last}, nullptr);
        },
        [&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->nameFilters(), QStringList{"hex file (*.hex)"});
            // Shown by its name; it still matches *.hex.
            auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
            ASSERT_NE(types, nullptr);
            EXPECT_EQ(types->currentText(), "hex file");
            EXPECT_EQ(dialog->selectedFiles(), QStringList{QString::fromStdString(last)});
            // The user types the other file's name.
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(name, nullptr);
            name->setText("next.hex");
            static_cast<QDialog*>(dialog)->accept();  // as Open does
        });
    EXPECT_GE(ticks, 5);
    EXPECT_EQ(chosen, next);

    // Cancelled, or opened the first time with no file.
    TicksWhileOpen(
        [&] {
            chosen = ExecuteFileDialog({"hex file (*.hex)", ""}, nullptr);
        },
        [](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    EXPECT_EQ(chosen, std::nullopt);
}

}  // namespace
}  // namespace quillon::test
