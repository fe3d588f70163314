#include "window/qt/Accessibility.h"

#include <QAccessibleWidget>

#include "window/qt/PictureWidget.h"
#include "window/qt/StatusLine.h"

namespace quillon {

namespace {

// A picture that clicks is a button with a press action; any other, an image. The name
// is the widget's accessible name (the caption, or the lamp's state).
class PictureAccessible : public QAccessibleWidget {
public:
    explicit PictureAccessible(PictureWidget* picture)
        : QAccessibleWidget(picture, picture->Clicks() ? QAccessible::Button : QAccessible::Graphic)
    {
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (Picture()->Clicks()) names.prepend(pressAction());
        return names;
    }

    void doAction(const QString& action) override
    {
        if (action == pressAction() && Picture()->Clicks())
            emit Picture()->clicked();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    PictureWidget* Picture() const { return static_cast<PictureWidget*>(widget()); }
};

// The status line: a status bar named by its whole text, even when the line cuts it. Its
// label sends a name change with every new text.
class StatusLineAccessible : public QAccessibleWidget {
public:
    explicit StatusLineAccessible(StatusLine* line) : QAccessibleWidget(line, QAccessible::StatusBar) {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name) return static_cast<StatusLine*>(widget())->WholeText();
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* WindowInterfaces(const QString& className, QObject* object)
{
    if (className == QLatin1String(PictureWidget::staticMetaObject.className()))
        return new PictureAccessible(static_cast<PictureWidget*>(object));
    if (className == QLatin1String(StatusLine::staticMetaObject.className()))
        return new StatusLineAccessible(static_cast<StatusLine*>(object));
    return nullptr;
}

}  // namespace

void InstallWindowAccessibility()
{
    static const bool installed = (QAccessible::installFactory(WindowInterfaces), true);
    (void)installed;
}

}  // namespace quillon
