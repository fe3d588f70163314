// The window on the offscreen platform, driven by the real logic on fakes in virtual
// time: its layout, what it shows at each step of an upgrade, its keys and its Browse.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "app/TForm1.h"
#include "image/HexWriter.h"
#include "tests/support/FakeBootLoader.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/TempFolder.h"
#include "window/qt/PictureWidget.h"
#include "window/qt/Pictures.h"
#include "window/qt/ToolWindow.h"

namespace quillon::test {
namespace {

constexpr const char* kPort = "/dev/ttyUSB0";
const QPoint kStateBoxCentre(80 + 56, 24 + 24);

class WindowTest : public ::testing::Test {
protected:
    FakePlatform platform;
    FakeDevice& device = platform.Ports.Add(kPort);
    FakeBootLoader bootLoader{device};
    TForm1 form{platform};
    ToolWindow window{form};
    TempFolder folder{"quillon-window"};

    void SetUp() override
    {
        platform.PortList = {kPort};
        window.show();
    }

    template <typename Widget = QWidget>
    Widget* Find(const char* name)
    {
        auto* widget = window.findChild<Widget*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // A HEX file of three pages in the test's folder.
    std::string WriteImage(const std::string& name = "firmware.hex")
    {
        const auto path = folder.Path(name);
        std::vector<std::uint8_t> bytes(600);
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
        std::ofstream(path, std::ios::binary) << FormatIntelHex(0, bytes);
        return path;
    }

    // Types the name into the file-name field as the user would.
    void TypeFileName(const std::string& path)
    {
        auto* field = Find<QLineEdit>("Edit1");
        field->selectAll();
        QTest::keyClicks(field, QString::fromStdString(path));
    }

    // What the user sees, in one line: the element on top at 80, 24, the version, the
    // progress, the status line, the lamp.
    std::string Seen()
    {
        std::string seen = window.childAt(kStateBoxCentre)->objectName().toStdString();
        auto* version = Find<QLabel>("Label15");
        seen += " | version " + (version->isVisibleTo(&window) ? version->text().toStdString() : "-");
        seen += " | progress " + std::to_string(Find<QProgressBar>("ProgressBar1")->value());
        seen += " | " + Find<QLabel>("StatusBar1")->text().toStdString();
        seen += Find("TxLed")->isVisibleTo(&window) ? " | lit" : " | dark";
        return seen;
    }

    QColor CaptionColour() { return Find<QPushButton>("Button4")->palette().color(QPalette::ButtonText); }

    // Every widget shows its element's state.
    void ExpectMirrored()
    {
        const std::pair<const Element*, const char*> visible[] = {
            {&form.Button4, "Button4"}, {&form.Yellow, "Yellow"},         {&form.Green, "Green"},
            {&form.Red, "Red"},         {&form.Label15, "Label15"},       {&form.ProgressBar1, "ProgressBar1"},
            {&form.Edit1, "Edit1"},     {&form.StatusBar1, "StatusBar1"}, {&form.TxLedOff, "TxLedOff"},
            {&form.TxLed, "TxLed"}};
        for (const auto& [element, name] : visible)
            EXPECT_EQ(Find(name)->isVisibleTo(&window), element->Visible()) << name;
        EXPECT_EQ(Find<QPushButton>("Button4")->text().toStdString(), form.Button4.Text());
        EXPECT_EQ(Find<QLabel>("Label15")->text().toStdString(), form.Label15.Text());
        EXPECT_EQ(Find<QLineEdit>("Edit1")->text().toStdString(), form.Edit1.Text());
        EXPECT_EQ(Find<QLabel>("StatusBar1")->text().toStdString(), form.StatusBar1.Text());
        EXPECT_EQ(Find<QProgressBar>("ProgressBar1")->value(), form.ProgressBar1.Position());
        const Colour colour = form.Button4.FontColour();
        if (colour != kWindowText) {
            EXPECT_EQ(CaptionColour(), QColor(colour.Red, colour.Green, colour.Blue));
        }
    }
};

TEST_F(WindowTest, StartsWithEveryVisibleElementAtItsPlace)
{
    EXPECT_EQ(window.windowTitle(), "Quillon Tool D200");
    EXPECT_EQ(window.size(), QSize(304, 184));
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    EXPECT_EQ(window.pos(), QPoint(201, 139));
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(window.palette().color(QPalette::Window), QApplication::palette().color(QPalette::Button));

    struct Expected {
        const char* name;
        QRect place;  // relative to its parent; an empty size is not checked
        bool visible;
        QString text;
    };
    const Expected elements[] = {
        {"Button4", {80, 24, 113, 49}, true, "UPGRADE"},
        {"Yellow", {80, 24, 113, 49}, false, {}},
        {"Green", {80, 24, 113, 49}, false, {}},
        {"Red", {80, 24, 113, 49}, false, {}},
        {"Label16", {8, 80, 0, 0}, true, "Boot SW:"},
        {"Label15", {80, 80, 0, 0}, false, ""},
        {"Label17", {8, 96, 0, 0}, true, "Program "},
        {"ProgressBar1", {80, 96, 113, 17}, true, {}},
        {"GroupBox1", {200, 16, 97, 89}, true, "Status"},
        {"Edit1", {8, 121, 233, 21}, true, "Tormelin_Disp.hex"},
        {"BrowseHex", {245, 119, 51, 25}, true, "Browse"},
        {"StatusBar1", {8, 152, 265, 27}, true, ""},
        {"TxLedOff", {282, 157, 17, 17}, true, {}},
        {"TxLed", {282, 157, 17, 17}, false, {}},
        {"RunningSquare", {13, 24, 12, 13}, true, "    "},
        {"Label13", {33, 24, 0, 0}, true, "Running"},
        {"ErrorSquare", {13, 40, 12, 13}, true, "    "},
        {"Label12", {33, 40, 0, 0}, true, "Error"},
        {"FinishedSquare", {13, 56, 12, 13}, true, "    "},
        {"Label14", {33, 56, 0, 0}, true, "Finished"},
    };
    for (const Expected& e : elements) {
        SCOPED_TRACE(e.name);
        QWidget* widget = Find(e.name);
        if (!widget) continue;
        EXPECT_EQ(widget->pos(), e.place.topLeft());
        if (!e.place.isEmpty()) {
            EXPECT_EQ(widget->size(), e.place.size());
        }
        EXPECT_EQ(widget->isVisibleTo(&window), e.visible);
        QString text;
        if (auto* label = qobject_cast<QLabel*>(widget)) text = label->text();
        if (auto* button = qobject_cast<QPushButton*>(widget)) text = button->text();
        if (auto* field = qobject_cast<QLineEdit*>(widget)) text = field->text();
        if (auto* group = qobject_cast<QGroupBox*>(widget)) text = group->title();
        if (!e.text.isNull()) {
            EXPECT_EQ(text, e.text);
        }
    }
    auto* progress = Find<QProgressBar>("ProgressBar1");
    EXPECT_EQ(progress->minimum(), 0);
    EXPECT_EQ(progress->maximum(), 1000);
    EXPECT_EQ(progress->value(), 0);
    EXPECT_FALSE(progress->isTextVisible());
    // The status line keeps its bounds and one line whatever the text: a long one is cut.
    auto* status = Find<QLabel>("StatusBar1");
    EXPECT_EQ(status->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    EXPECT_FALSE(status->wordWrap());
    form.StatusBar1.SetText("Invalid HEX file: line 12: the record's checksum does not match its bytes");
    EXPECT_EQ(status->geometry(), QRect(8, 152, 265, 27));
    const std::pair<const char*, QColor> squares[] = {{"RunningSquare", QColor(255, 255, 0)},
                                                      {"ErrorSquare", QColor(255, 0, 0)},
                                                      {"FinishedSquare", QColor(0, 255, 0)}};
    for (const auto& [name, colour] : squares) EXPECT_EQ(Find(name)->palette().color(QPalette::Window), colour);

    // The fonts: 11 pixels for the window, 16 pixels bold for the UPGRADE caption.
    EXPECT_EQ(window.font().pixelSize(), 11);
    EXPECT_EQ(Find("Button4")->font().pixelSize(), 16);
    EXPECT_TRUE(Find("Button4")->font().bold());
}

// The UPGRADE caption is drawn in the desktop's text colour at start, whatever it is (a
// dark theme's is light), and comes back to it after the yellow of a run.
TEST_F(WindowTest, TheUpgradeCaptionTakesThePalettesTextColour)
{
    const QColor light(230, 230, 200);
    const QPalette desktop = QApplication::palette();
    QPalette theme = desktop;
    theme.setColor(QPalette::WindowText, light);
    QApplication::setPalette(theme);
    struct Restore {
        QPalette palette;
        ~Restore() { QApplication::setPalette(palette); }
    } restore{desktop};

    TForm1 themedForm{platform};
    ToolWindow themed{themedForm};
    auto caption = [&] { return themed.findChild<QPushButton*>("Button4")->palette().color(QPalette::ButtonText); };
    EXPECT_EQ(caption(), light);
    themedForm.Button4.SetFontColour(kYellow);
    EXPECT_EQ(caption(), QColor(255, 255, 0));
    themedForm.Button4.SetFontColour(kWindowText);
    EXPECT_EQ(caption(), light);
}

TEST_F(WindowTest, ElementsOutsideTheClientAreaNeverAppear)
{
    form.Label10.SetText("Err: 7");
    form.Label3.SetText("Error detected !!");
    form.ListBox1.SetItems({kPort});
    const QRect client(0, 0, 304, 184);
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->isWindow()) {
            EXPECT_TRUE(client.contains(widget->geometry())) << widget->objectName().toStdString();
        }
        QString text;
        if (auto* label = qobject_cast<QLabel*>(widget)) text = label->text();
        if (auto* button = qobject_cast<QPushButton*>(widget)) text = button->text();
        for (const char* hidden :
             {"Rec: ", "Err: 7", "Error detected !!", "Read File", "Detect COM-port", "Connect", "X99Y", "X44Y", kPort})
            EXPECT_NE(text, hidden);
    }
}

TEST_F(WindowTest, UpgradeCoversTheRedPictureWhichCoversGreenWhichCoversYellow)
{
    for (Element* picture : {static_cast<Element*>(&form.Yellow), &form.Green, &form.Red}) picture->Show();
    EXPECT_EQ(window.childAt(kStateBoxCentre)->objectName(), "Button4");
    form.Button4.Hide();
    EXPECT_EQ(window.childAt(kStateBoxCentre)->objectName(), "Red");
    form.Red.Hide();
    EXPECT_EQ(window.childAt(kStateBoxCentre)->objectName(), "Green");
    form.Green.Hide();
    EXPECT_EQ(window.childAt(kStateBoxCentre)->objectName(), "Yellow");
}

TEST_F(WindowTest, ShowsEachStepOfAnUpgradeAsTheLogicSetsIt)
{
    bootLoader.ReplyDelay = 15;  // between two pacing ticks
    TypeFileName(WriteImage());
    QTest::mouseClick(Find("Button4"), Qt::LeftButton);
    EXPECT_EQ(Seen(), "Button4 | version - | progress 0 |  | dark");

    const struct {
        VirtualClock::Ms at;
        std::string seen;
    } steps[] = {
        {500, "Button4 | version - | progress 0 | COM port detected | dark"},
        {2000, "Button4 | version - | progress 0 | Trying : /dev/ttyUSB0 | lit"},
        {2015, "Button4 | version  V1.07 | progress 0 | Trying : /dev/ttyUSB0 | dark"},
        {4000, "Button4 | version  V1.07 | progress 0 | /dev/ttyUSB0: Active | dark"},
        {5000, "Yellow | version  V1.07 | progress 421 | /dev/ttyUSB0: Active | lit"},   // the first page
        {5015, "Yellow | version  V1.07 | progress 421 | /dev/ttyUSB0: Active | dark"},  // its reply
        {5020, "Yellow | version  V1.07 | progress 843 | /dev/ttyUSB0: Active | lit"},
    };
    for (const auto& step : steps) {
        platform.Clock.AdvanceTo(step.at);
        EXPECT_EQ(Seen(), step.seen) << "at " << step.at;
    }
    EXPECT_EQ(CaptionColour(), QColor(255, 255, 0));
    // The version label grows with its text, none of which is cut off.
    auto* version = Find<QLabel>("Label15");
    EXPECT_EQ(version->pos(), QPoint(80, 80));
    EXPECT_GE(version->width(), version->fontMetrics().horizontalAdvance(version->text()));

    // Every change on the way to the end is mirrored as it happens.
    ASSERT_TRUE(platform.Clock.RunUntil(
        [&] {
            ExpectMirrored();
            return form.Green.Visible();
        },
        60000));
    EXPECT_EQ(Seen(), "Green | version  V1.07 | progress 1000 | Program Complete | dark");
    EXPECT_EQ(bootLoader.Pages().size(), 3u);
    EXPECT_TRUE(platform.Exceptions.empty());

    // The DONE/NEW picture starts the next upgrade.
    QTest::mouseClick(Find("Green"), Qt::LeftButton);
    platform.Clock.AdvanceBy(500);
    EXPECT_EQ(Seen(), "Button4 | version - | progress 0 | COM port detected | dark");
}

TEST_F(WindowTest, TheErrorPictureShowsWhenNoPortExistsAndItsClickStartsAgain)
{
    platform.PortList.clear();
    QTest::mouseClick(Find("Button4"), Qt::LeftButton);
    platform.Clock.AdvanceBy(500);
    EXPECT_EQ(Seen(), "Red | version - | progress 0 | No Comport found | dark");
    platform.PortList = {kPort};
    QTest::mouseClick(Find("Red"), Qt::LeftButton);
    platform.Clock.AdvanceBy(500);
    EXPECT_EQ(Seen(), "Button4 | version - | progress 0 | COM port detected | dark");
}

TEST_F(WindowTest, TheLampShowsItsLitAndDarkPicture)
{
    const QPoint lampCentre(282 + 8, 157 + 9);
    EXPECT_EQ(window.grab().toImage().pixel(lampCentre), kLampDark);
    form.TxLedOff.Hide();
    form.TxLed.Show();
    EXPECT_EQ(window.grab().toImage().pixel(lampCentre), kLampLit);
}

TEST_F(WindowTest, TheYellowCaptionStaysWhenAFileErrorBringsUpgradeBack)
{
    // The load step of a first upgrade turns the caption yellow, and nothing turns it back:
    // when the file of the next upgrade has gone, the file error brings UPGRADE back with
    // its caption yellow.
    const std::string name = folder.Write("vanishing.hex", FormatIntelHex(0, std::vector<std::uint8_t>(256, 0x5A)));
    TypeFileName(name);
    QTest::mouseClick(Find("Button4"), Qt::LeftButton);
    ASSERT_TRUE(platform.Clock.RunUntil([&] { return form.Green.Visible(); }, 20000));
    std::filesystem::remove(name);
    QTest::mouseClick(Find("Green"), Qt::LeftButton);
    ASSERT_TRUE(platform.Clock.RunUntil([&] { return form.StatusBar1.Text() == "No file of this name"; }, 20000));
    EXPECT_EQ(Seen(), "Button4 | version  V1.07 | progress 0 | No file of this name | dark");
    // The caption is drawn in yellow.
    const QImage button = Find("Button4")->grab().toImage();
    int yellow = 0;
    for (int y = 0; y < button.height(); ++y)
        for (int x = 0; x < button.width(); ++x)
            if (button.pixel(x, y) == qRgb(255, 255, 0)) ++yellow;
    EXPECT_GT(yellow, 50);
}

TEST_F(WindowTest, FocusMovesFromUpgradeToTheFieldToBrowseAndEnterOrSpaceClicksUpgrade)
{
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(QApplication::focusWidget(), Find("Button4"));
    for (const char* next : {"Edit1", "BrowseHex", "Button4"}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), Find(next));
    }
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        form.State.PendingStep = StepNone;
        form.Timer1->SetEnabled(false);
        QTest::keyClick(Find("Button4"), key);
        EXPECT_EQ(form.State.PendingStep, StepDetect) << key;
        EXPECT_TRUE(form.Timer1->Enabled()) << key;
    }

    // Hidden while focused, UPGRADE leaves the focus with the window: the file name is
    // neither selected nor replaced by the next key.
    form.Button4.Hide();
    EXPECT_EQ(QApplication::focusWidget(), &window);
    QTest::keyClick(&window, Qt::Key_Space);
    EXPECT_EQ(Find<QLineEdit>("Edit1")->text(), "Tormelin_Disp.hex");
    EXPECT_FALSE(Find<QLineEdit>("Edit1")->hasSelectedText());
}

// Held down, Return clicks once: its repeats, flagged by Qt or known by the release of the
// same moment just before them, click nothing. A press after a release of its own clicks.
TEST_F(WindowTest, ReturnHeldDownClicksUpgradeOnce)
{
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QWidget* upgrade = Find("Button4");
    int clicks = 0;
    QObject::connect(Find<QPushButton>("Button4"), &QPushButton::clicked, [&] { ++clicks; });
    const auto send = [&](QEvent::Type type, bool repeated, unsigned long long moment) {
        QKeyEvent key(type, Qt::Key_Return, Qt::NoModifier, QString("\r"), repeated);
        key.setTimestamp(moment);
        QApplication::sendEvent(upgrade, &key);
    };
    send(QEvent::KeyPress, false, 1000);
    EXPECT_EQ(clicks, 1);
    send(QEvent::KeyPress, true, 1660);  // flagged as a repeat
    send(QEvent::KeyRelease, false, 1700);
    send(QEvent::KeyPress, false, 1700);  // a repeat that Qt took apart from its release
    EXPECT_EQ(clicks, 1);
    send(QEvent::KeyRelease, false, 2000);
    send(QEvent::KeyPress, false, 2500);
    EXPECT_EQ(clicks, 2);
}

TEST_F(WindowTest, AKeyboardAloneStartsTheNextUpgradeFromDoneOrError)
{
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    form.Edit1.SetText(WriteImage());
    // Each run is started by a key on what has the focus: UPGRADE at start, then the
    // picture that ended the run before.
    const struct {
        Qt::Key key;
        std::vector<std::string> ports;
        const Element* ending;
        const char* endingWidget;
    } runs[] = {
        {Qt::Key_Return, {kPort}, &form.Green, "Green"},
        {Qt::Key_Space, {}, &form.Red, "Red"},
        {Qt::Key_Return, {kPort}, &form.Green, "Green"},
        {Qt::Key_Enter, {kPort}, &form.Green, "Green"},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.endingWidget);
        platform.PortList = run.ports;
        QTest::keyClick(QApplication::focusWidget(), run.key);
        EXPECT_EQ(form.State.PendingStep, StepDetect);
        platform.Clock.AdvanceBy(500);
        if (!run.ports.empty()) {
            // Back in its place, UPGRADE has the focus again.
            EXPECT_EQ(window.childAt(kStateBoxCentre)->objectName(), "Button4");
            EXPECT_EQ(QApplication::focusWidget(), Find("Button4"));
        }
        ASSERT_TRUE(platform.Clock.RunUntil([&] { return run.ending->Visible(); }, 60000));
        EXPECT_EQ(QApplication::focusWidget(), Find(run.endingWidget));
    }
}

TEST_F(WindowTest, FocusTheUserPutInTheFieldStaysThereWhenAPictureReplacesUpgrade)
{
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    platform.PortList.clear();
    QTest::mouseClick(Find("Button4"), Qt::LeftButton);
    Find("Edit1")->setFocus();
    platform.Clock.AdvanceBy(500);
    ASSERT_TRUE(form.Red.Visible());
    EXPECT_EQ(QApplication::focusWidget(), Find("Edit1"));
    // Back-tab reaches the picture in UPGRADE's place.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), Find("Red"));
}

// The tooltip holds what the line cannot show: a text it cuts, or the whole of what a
// short text says (the reason a file was refused), which screen readers read as its name.
TEST_F(WindowTest, TheStatusLineShowsACutTextOrTheWholeReasonAsItsTooltip)
{
    auto* status = Find<QLabel>("StatusBar1");
    const std::string reason = "Invalid HEX file: line 12: the record's checksum does not match";
    const struct {
        std::string text;
        std::string detail;
        std::string toolTip;
    } texts[] = {
        {"Program Complete", "", ""},
        {"No answer to page 7 of 20 after a much longer wait than any device needs", "",
         "No answer to page 7 of 20 after a much longer wait than any device needs"},
        {"Invalid HEX file: line 12", reason, reason},
        {"Trying : /dev/ttyUSB0", "", ""},
    };
    for (const auto& c : texts) {
        form.StatusBar1.SetText(c.text, c.detail);
        EXPECT_EQ(status->text().toStdString(), c.text);
        EXPECT_EQ(status->toolTip().toStdString(), c.toolTip) << c.text;
        EXPECT_EQ(QAccessible::queryAccessibleInterface(status)->text(QAccessible::Name).toStdString(),
                  c.detail.empty() ? c.text : c.detail);
    }
}

// Typing in the middle of the name leaves the cursor after what was typed, not at the end.
TEST_F(WindowTest, TypingInTheFileNameFieldKeepsTheCursorWhereItIs)
{
    auto* field = Find<QLineEdit>("Edit1");
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Home);
    QTest::keyClicks(field, "new_");
    EXPECT_EQ(form.Edit1.Text(), "new_Tormelin_Disp.hex");
    EXPECT_EQ(field->cursorPosition(), 4);
}

TEST_F(WindowTest, BrowseFillsTheFieldAndCancelLeavesItAsItWas)
{
    QTest::mouseClick(Find("BrowseHex"), Qt::LeftButton);  // no answer: cancelled
    EXPECT_EQ(platform.Messages, std::vector<std::string>{"No file selected"});
    EXPECT_EQ(Find<QLineEdit>("Edit1")->text(), "Tormelin_Disp.hex");

    platform.DialogAnswers = {"/data/images/display.hex"};
    QTest::mouseClick(Find("BrowseHex"), Qt::LeftButton);
    EXPECT_EQ(Find<QLineEdit>("Edit1")->text(), "/data/images/display.hex");
    EXPECT_EQ(platform.Messages.size(), 1u);
    ASSERT_EQ(platform.DialogsShown.size(), 2u);
    EXPECT_EQ(platform.DialogsShown[0].Filter, "hex file (*.hex)");
}

}  // namespace
}  // namespace quillon::test
