#include "window/ToolWindow.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "window/PictureWidget.h"
#include "window/Pictures.h"
#include "window/ShownText.h"
#include "window/StatusLine.h"
#include "window/WindowFonts.h"

namespace quillon {

namespace {

QString ToQt(const std::string& text)
{
    return QString::fromStdString(text);
}

}  // namespace

ToolWindow::ToolWindow(TForm1& form) : form_(form)
{
    setObjectName("Form1");
    setWindowTitle(Shown(text::kWindowCaption));
    // A dialog frame: fixed size, a close box, no minimise or maximise box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(kClientWidth, kClientHeight);
    move(kWindowLeft, kWindowTop);
    setFont(WindowFont());
    QPalette background = palette();
    background.setColor(QPalette::Window, background.color(QPalette::Button));
    setPalette(background);
    setAutoFillBackground(true);

    // The four elements at one place, created bottom first: Yellow, Green, Red, UPGRADE.
    const QRect stateBox(80, 24, 113, 49);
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
    connect(upgrade, &QPushButton::clicked, this, [this] { form_.Dispatch(&TForm1::Button4Click); });
    connect(green, &PictureWidget::clicked, this, [this] { form_.Dispatch(&TForm1::GreenClick); });
    connect(red, &PictureWidget::clicked, this, [this] { form_.Dispatch(&TForm1::RedClick); });

    NewLabel("Label16", Shown(text::kBootSoftwareCaption), {8, 80}, this);
    QLabel* version = NewLabel("Label15", QString(), {80, 80}, this);
    NewLabel("Label17", Shown(text::kProgramCaption), {8, 96}, this);

    auto* progress = new QProgressBar(this);
    progress->setObjectName("ProgressBar1");
    progress->setGeometry(80, 96, 113, 17);
    progress->setRange(0, 1000);
    progress->setTextVisible(false);
    progress->setAccessibleName(Shown(accessible_name::kProgress));

    BuildLegend();

    auto* fileName = new QLineEdit(this);
    fileName->setObjectName("Edit1");
    fileName->setGeometry(8, 121, 233, 21);
    fileName->setAccessibleName(Shown(accessible_name::kFileNameField));
    connect(fileName, &QLineEdit::textEdited, this,
            [this](const QString& text) { form_.Edit1.SetText(text.toStdString()); });

    auto* browse = new QPushButton(Shown(text::kBrowseCaption), this);
    browse->setObjectName("BrowseHex");
    browse->setGeometry(245, 119, 51, 25);
    browse->setAutoDefault(true);
    connect(browse, &QPushButton::clicked, this, [this] { form_.Dispatch(&TForm1::BrowseHexClick); });

    auto* status = new StatusLine(this);
    status->setObjectName("StatusBar1");
    status->setGeometry(8, 152, 265, 27);

    auto* lampOff = new PictureWidget([](qreal scale) { return LampPicture(false, scale); }, Kind::Image,
                                      Shown(accessible_name::kLampWaiting), this);
    auto* lampLit = new PictureWidget([](qreal scale) { return LampPicture(true, scale); }, Kind::Image,
                                      Shown(accessible_name::kLampSending), this);
    lampOff->setObjectName("TxLedOff");
    lampLit->setObjectName("TxLed");
    lampOff->setGeometry(282, 157, 17, 17);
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
    auto showVisible = [this](Element& element, QWidget* widget) {
        return [this, &element, widget](Property property) {
            if (property == Property::Visible) ShowOrHide(widget, element.Visible());
        };
    };
    Mirror(form_.Yellow, showVisible(form_.Yellow, yellow));
    Mirror(form_.Green, showVisible(form_.Green, green));
    Mirror(form_.Red, showVisible(form_.Red, red));
    Mirror(form_.TxLedOff, showVisible(form_.TxLedOff, lampOff));
    Mirror(form_.TxLed, showVisible(form_.TxLed, lampLit));
    Mirror(form_.Button4, [this, upgrade](Property property) {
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
    Mirror(form_.Label15, [this, version](Property property) {
        if (property == Property::Visible) ShowOrHide(version, form_.Label15.Visible());
        if (property == Property::Text) {
            version->setText(ToQt(form_.Label15.Text()));
            version->adjustSize();
        }
    });
    Mirror(form_.ProgressBar1, [this, progress](Property property) {
        if (property == Property::Visible) ShowOrHide(progress, form_.ProgressBar1.Visible());
        if (property == Property::Position) progress->setValue(form_.ProgressBar1.Position());
    });
    Mirror(form_.Edit1, [this, fileName](Property property) {
        if (property == Property::Visible) ShowOrHide(fileName, form_.Edit1.Visible());
        // The user's own typing comes back here unchanged: leave the cursor where it is.
        if (property == Property::Text && fileName->text() != ToQt(form_.Edit1.Text()))
            fileName->setText(ToQt(form_.Edit1.Text()));
    });
    Mirror(form_.StatusBar1, [this, status](Property property) {
        if (property == Property::Visible) ShowOrHide(status, form_.StatusBar1.Visible());
        if (property == Property::Text)
            status->ShowText(ToQt(form_.StatusBar1.Text()), ToQt(form_.StatusBar1.Detail()));
    });
}

ToolWindow::~ToolWindow()
{
    for (Element* element : mirrored_) element->Changed = nullptr;
}

void ToolWindow::Mirror(Element& element, std::function<void(Property)> mirrorProperty)
{
    for (Property property : {Property::Visible, Property::Text, Property::FontColour, Property::Position})
        mirrorProperty(property);
    element.Changed = [mirror = std::move(mirrorProperty)](const Element&, Property property) { mirror(property); };
    mirrored_.push_back(&element);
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
    group->setGeometry(200, 16, 97, 89);
    struct Row {
        int top;
        QColor colour;
        const char* squareName;
        std::string_view colourName;  // for screen readers, which cannot see the square
        const char* captionName;
        std::string_view caption;
    };
    const Row rows[] = {
        {24, QColor(255, 255, 0), "RunningSquare", accessible_name::kRunningSquare, "Label13", text::kLegendRunning},
        {40, QColor(255, 0, 0), "ErrorSquare", accessible_name::kErrorSquare, "Label12", text::kLegendError},
        {56, QColor(0, 255, 0), "FinishedSquare", accessible_name::kFinishedSquare, "Label14", text::kLegendFinished},
    };
    for (const Row& row : rows) {
        QLabel* square = NewLabel(row.squareName, "    ", {13, row.top}, group);
        square->setFixedSize(12, 13);
        square->setAccessibleName(Shown(row.colourName));
        QPalette colour = square->palette();
        colour.setColor(QPalette::Window, row.colour);
        square->setPalette(colour);
        square->setAutoFillBackground(true);
        NewLabel(row.captionName, Shown(row.caption), {33, row.top}, group);
    }
}

}  // namespace quillon
