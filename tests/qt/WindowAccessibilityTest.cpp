// The window as a screen reader meets it, through Qt's accessibility interface on the
// offscreen platform: every visible element's role, name and state, the pictures' click,
// and what an element tells after a change. (The change events themselves reach only a
// platform with a screen reader's bus: offscreen, Qt sends none.)
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QWidget>

#include "app/TForm1.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/Patience.h"
#include "window/qt/ToolWindow.h"

namespace quillon::test {
namespace {

class Accessibility : public ::testing::Test {
protected:
    FakePlatform platform;
    TForm1 form{platform};
    ToolWindow window{form};

    void SetUp() override
    {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    QAccessibleInterface* Interface(const char* name)
    {
        auto* widget = window.findChild<QWidget*>(name);
        EXPECT_NE(widget, nullptr) << name;
        QAccessibleInterface* interface = widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
        EXPECT_NE(interface, nullptr) << name;
        return interface;
    }
};

TEST_F(Accessibility, EveryElementHasItsRoleNameAndStateAtStart)
{
    const struct {
        const char* object;
        QAccessible::Role role;
        QString name;
        bool invisible;
        bool focusable;
    } elements[] = {
        {"Button4", QAccessible::Button, "UPGRADE", false, true},
        {"Yellow", QAccessible::Graphic, "RUNNING", true, false},
        {"Green", QAccessible::Button, "DONE/NEW", true, true},
        {"Red", QAccessible::Button, "ERROR", true, true},
        {"Label16", QAccessible::StaticText, "Boot SW:", false, false},
        {"Label15", QAccessible::StaticText, "", true, false},
        {"Label17", QAccessible::StaticText, "Program ", false, false},
        {"ProgressBar1", QAccessible::ProgressBar, "Program", false, false},
        {"GroupBox1", QAccessible::Grouping, "Status", false, false},
        {"RunningSquare", QAccessible::StaticText, "Yellow", false, false},
        {"Label13", QAccessible::StaticText, "Running", false, false},
        {"ErrorSquare", QAccessible::StaticText, "Red", false, false},
        {"Label12", QAccessible::StaticText, "Error", false, false},
        {"FinishedSquare", QAccessible::StaticText, "Green", false, false},
        {"Label14", QAccessible::StaticText, "Finished", false, false},
        {"Edit1", QAccessible::EditableText, "HEX file", false, true},
        {"BrowseHex", QAccessible::Button, "Browse", false, true},
        {"StatusBar1", QAccessible::StatusBar, "", false, false},
        {"TxLedOff", QAccessible::Graphic, "Lamp: waiting", false, false},
        {"TxLed", QAccessible::Graphic, "Lamp: sending", true, false},
    };
    QStringList described;
    for (const auto& e : elements) {
        SCOPED_TRACE(e.object);
        described << e.object;
        QAccessibleInterface* interface = Interface(e.object);
        if (!interface) continue;
        EXPECT_EQ(interface->role(), e.role);
        EXPECT_EQ(interface->text(QAccessible::Name), e.name);
        EXPECT_EQ(interface->state().invisible, e.invisible);
        EXPECT_EQ(interface->state().focusable, e.focusable);
    }
    // Nothing in the window is left out.
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        if (widget->isWindow()) continue;
        EXPECT_TRUE(described.contains(widget->objectName())) << widget->metaObject()->className();
    }
    EXPECT_TRUE(Interface("Button4")->state().focused);
}

TEST_F(Accessibility, TheClickingPicturesArePressedLikeUpgradeAndTheRunningPictureIsNot)
{
    const struct {
        const char* object;
        Element* element;
    } buttons[] = {{"Button4", &form.Button4}, {"Green", &form.Green}, {"Red", &form.Red}};
    for (const auto& [object, element] : buttons) {
        SCOPED_TRACE(object);
        element->Show();
        form.State.PendingStep = StepNone;
        QAccessibleActionInterface* actions = Interface(object)->actionInterface();
        ASSERT_NE(actions, nullptr);
        ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        // A screen reader offers the first action as the one to do: for a picture that
        // clicks, the press, before what a widget offers of its own (the focus).
        if (element != &form.Button4)
            EXPECT_EQ(actions->actionNames().value(0), QAccessibleActionInterface::pressAction())
                << actions->actionNames().join(", ").toStdString();
        actions->doAction(QAccessibleActionInterface::pressAction());
        // UPGRADE shows itself pressed for a moment first, as Qt's buttons do.
        EXPECT_TRUE(QTest::qWaitFor([&] { return form.State.PendingStep == StepDetect; }, kPatienceMs));
    }
    QAccessibleActionInterface* running = Interface("Yellow")->actionInterface();
    EXPECT_TRUE(!running || !running->actionNames().contains(QAccessibleActionInterface::pressAction()));
}

TEST_F(Accessibility, EachElementTellsWhatItShowsNow)
{
    // The progress bar's value.
    form.ProgressBar1.SetPosition(421);
    QAccessibleValueInterface* progress = Interface("ProgressBar1")->valueInterface();
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->currentValue().toInt(), 421);
    EXPECT_EQ(progress->minimumValue().toInt(), 0);
    EXPECT_EQ(progress->maximumValue().toInt(), 1000);

    // The status line: its whole text, also where the line cuts it.
    const std::string longText = "Invalid HEX file: line 12: the record's checksum does not match its bytes";
    form.StatusBar1.SetText(longText);
    EXPECT_EQ(Interface("StatusBar1")->text(QAccessible::Name).toStdString(), longText);

    // The lamp: the lit one shows, the dark one hides.
    form.TxLedOff.Hide();
    form.TxLed.Show();
    EXPECT_FALSE(Interface("TxLed")->state().invisible);
    EXPECT_TRUE(Interface("TxLedOff")->state().invisible);

    // DONE/NEW replaces UPGRADE and has the focus.
    form.Button4.Hide();
    form.Green.Show();
    EXPECT_TRUE(Interface("Green")->state().focused);
}

}  // namespace
}  // namespace quillon::test
