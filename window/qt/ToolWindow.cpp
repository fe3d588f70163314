#include "window/qt/ToolWindow.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "window/Layout.h"
#include "window/qt/PictureWidget.h"
#include "window/qt/Pictures.h"
#include "window/qt/ShownText.h"
#include "window/qt/StatusLine.h"
#include "window/qt/WindowFonts.h"

namespace quillon {

namespace {

QString ToQt(const std::string& text)
{
    return QString::fromStdString(text);
}

QRect ToQt(const layout::Box& box)
{
    return QRect(box.Left, box.Top, box.Width, box.Height);
}

QPoint ToQt(const layout::Place& place)
{
    return QPoint(place.Left, place.Top);
}

}  // namespace

ToolWindow::ToolWindow(TForm1& form) : form_(form)
{
    setObjectName("Form1");
    setWindowTitle(Shown(text::kWindowCaption));
    // A dialog frame: fixed size, a close box, no minimise or maximise box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(layout::kClientWidth, layout::kClientHeight);
    move(ToQt(layout::kWindowPlace));
    setFont(WindowFont());
    QPalette background = palette();
    background.setColor(QPalette::Window, background.color(QPalette::Button));
    setPalette(background);
    setAutoFillBackground(true);

    // The four elements at one place, created bottom first: Yellow, Green, Red, UPGRADE.
    const QRect stateBox = ToQt(layout::kStateBox);
    using Kind = PictureWidget::Kind;
    auto* yellow = new PictureWidget(RunningPicture, Kind::Image, Shown(text::kRunningPicture), this);
    auto* green = new PictureWidget(DonePicture, Kind::Button, Shown(text::kDonePicture), this);
    auto* red = new PictureWidget(ErrorPicture, Kind::Button, Shown(text::kErrorPicture), this);
    auto* upgrade = new QPushButton(ToQt(form_.Button4.Text()), this);
    stateBoxFromTop_ = {upgrade, red, green, yellow};
    yellow->setObjectName("Yellow");
    green->setObjectName("Green");
    red->setObjectName("Red");
    upgrade->setObjectName("Button4");
    for (QWidget* widget : std::initializer_list<QWidget*>{yellow, green, red, upgrade}) widget->setGeometry(stateBox);
    upgrade->setFont(UpgradeCaptionFont());
    upgrade->setAutoDefault(true);  // Enter clicks it when it has the focus, as Space does
    for (QWidget* clicks : std::initializer_list<QWidget*>{green, red, upgrade}) clicks->installEventFilter(&heldKeys_);
    connect(upgrade, &QPushButton::clicked, this, [this] { form_.Dispatch(&TForm1::Button4Click); });
    connect(green, &PictureWidget::clicked, this, [this] { form_.Dispatch(&TForm1::GreenClick); });
    connect(red, &PictureWidget::clicked, this, [this] { form_.Dispatch(&TForm1::RedClick); });

    NewLabel("Label16", Shown(text::kBootSoftwareCaption), ToQt(layout::kBootSoftwareCaption), this);
    QLabel* version = NewLabel("Label15", QString(), ToQt(layout::kVersion), this);
    NewLabel("Label17", Shown(text::kProgramCaption), ToQt(layout::kProgramCaption), this);

    auto* progress = new QProgressBar(this);
    progress->setObjectName("ProgressBar1");
    progress->setGeometry(ToQt(layout::kProgress));
    progress->setRange(0, layout::kProgressRange);
    progress->setTextVisible(false);
    progress->setAccessibleName(Shown(accessible_name::kProgress));

    BuildLegend();

    auto* fileName = new QLineEdit(this);
    fileName->setObjectName("Edit1");
    fileName->setGeometry(ToQt(layout::kFileName));
    fileName->setAccessibleName(Shown(accessible_name::kFileNameField));
    connect(fileName, &QLineEdit::textEdited, this,
            [this](const QString& text) { form_.Edit1.SetText(text.toStdString()); });

    auto* browse = new QPushButton(Shown(text::kBrowseCaption), this);
    browse->setObjectName("BrowseHex");
    browse->setGeometry(ToQt(layout::kBrowse));
    browse->setAutoDefault(true);
    browse->installEventFilter(&heldKeys_);
    connect(browse, &QPushButton::clicked, this, [this] { form_.Dispatch(&TForm1::BrowseHexClick); });

    auto* status = new StatusLine(this);
    status->setObjectName("StatusBar1");
    status->setGeometry(ToQt(layout::kStatusLine));

    auto* lampOff = new PictureWidget([](qreal scale) { return LampPicture(false, scale); }, Kind::Image,
                                      Shown(accessible_name::kLampWaiting), this);
    auto* lampLit = new PictureWidget([](qreal scale) { return LampPicture(true, scale); }, Kind::Image,
                                      Shown(accessible_name::kLampSending), this);
    lampOff->setObjectName("TxLedOff");
    lampLit->setObjectName("TxLed");
    lampOff->setGeometry(ToQt(layout::kLamp));
    lampLit->setGeometry(lampOff->geometry());

    // Focus moves among UPGRADE, the file-name field and Browse, in that order; the
    // pictures that click stand in UPGRADE's place when they replace it.
    setTabOrder(upgrade, red);
    setTabOrder(red, green);
    setTabOrder(green, fileName);
    setTabOrder(fileName, browse);
    upgrade->setFocus();

    // The elements that lie outside the window (the command buttons, the port list,
    // the diagnostic labels) have no widget: nobody could see them.
    const auto showOrHide = [this](QWidget* control, bool visible) { ShowOrHide(control, visible); };
    for (const auto& [element, control] :
         {std::pair{&form_.Yellow, yellow}, std::pair{&form_.Green, green}, std::pair{&form_.Red, red},
          std::pair{&form_.TxLedOff, lampOff}, std::pair{&form_.TxLed, lampLit}})
        mirrors_.MirrorVisibility(*element, control, showOrHide);
    mirrors_.Mirror(form_.Button4, [this, upgrade](Property property) {
        if (property == Property::Visible) ShowOrHide(upgrade, form_.Button4.Visible());
        if (property == Property::Text) upgrade->setText(ToQt(form_.Button4.Text()));
        if (property == Property::FontColour) {
            // The logic's window-text colour is the system's; any other colour is its own.
            const Colour colour = form_.Button4.FontColour();
            QPalette caption = upgrade->palette();
            caption.setColor(QPalette::ButtonText, colour == kWindowText
                                                       ? palette().color(QPalette::WindowText)
                                                       : QColor(colour.Red, colour.Green, colour.Blue));
            upgrade->setPalette(caption);
        }
    });
    mirrors_.Mirror(form_.Label15, [this, version](Property property) {
        if (property == Property::Visible) ShowOrHide(version, form_.Label15.Visible());
        if (property == Property::Text) {
            version->setText(ToQt(form_.Label15.Text()));
            version->adjustSize();
        }
    });
    mirrors_.Mirror(form_.ProgressBar1, [this, progress](Property property) {
        if (property == Property::Visible) ShowOrHide(progress, form_.ProgressBar1.Visible());
        if (property == Property::Position) progress->setValue(form_.ProgressBar1.Position());
    });
    mirrors_.Mirror(form_.Edit1, [this, fileName](Property property) {
        if (property == Property::Visible) ShowOrHide(fileName, form_.Edit1.Visible());
        // The user's own typing comes back here unchanged: leave the cursor where it is.
        if (property == Property::Text && fileName->text() != ToQt(form_.Edit1.Text()))
            fileName->setText(ToQt(form_.Edit1.Text()));
    });
    mirrors_.Mirror(form_.StatusBar1, [this, status](Property property) {
        if (property == Property::Visible) ShowOrHide(status, form_.StatusBar1.Visible());
        if (property == Property::Text)
            status->ShowText(ToQt(form_.StatusBar1.Text()), ToQt(form_.StatusBar1.Detail()));
    });
}

void ToolWindow::ShowOrHide(QWidget* widget, bool visible)
{
    // A hidden control leaves the focus with the window, not with the next control: the
    // file-name field would otherwise take it with its text selected, and the next key
    // pressed would replace the name.
    if (!visible && widget->hasFocus()) setFocus(Qt::OtherFocusReason);
    widget->setVisible(visible);
    // Focus that no control holds goes to what is on top at UPGRADE's place, if it takes
    // focus: DONE/NEW or ERROR when they replace UPGRADE, UPGRADE when it comes back. So a
    // keyboard goes from one upgrade to the next without a mouse, and focus that the user
    // put elsewhere stays there.
    if (focusWidget() != this && focusWidget() != nullptr) return;
    for (QWidget* top : stateBoxFromTop_) {
        if (!top->isVisibleTo(this)) continue;
        if (top->focusPolicy() != Qt::NoFocus) top->setFocus(Qt::OtherFocusReason);
        return;
    }
}

QLabel* ToolWindow::NewLabel(const char* name, const QString& text, QPoint place, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->move(place);
    label->adjustSize();
    return label;
}

void ToolWindow::BuildLegend()
{
    auto* group = new QGroupBox(Shown(text::kStatusCaption), this);
    group->setObjectName("GroupBox1");
    group->setGeometry(ToQt(layout::kLegend));
    for (const layout::LegendRow& row : layout::kLegendRows) {
        QLabel* square = NewLabel(row.SquareName, "    ", {layout::kLegendSquareLeft, row.Top}, group);
        square->setFixedSize(layout::kLegendSquareWidth, layout::kLegendSquareHeight);
        square->setAccessibleName(Shown(row.SquareAccessible));
        QPalette colour = square->palette();
        colour.setColor(QPalette::Window, QColor(row.Colour));
        square->setPalette(colour);
        square->setAutoFillBackground(true);
        NewLabel(row.CaptionName, Shown(row.Caption), {layout::kLegendCaptionLeft, row.Top}, group);
    }
}

}  // namespace quillon
