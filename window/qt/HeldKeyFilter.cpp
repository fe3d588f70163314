#include "window/qt/HeldKeyFilter.h"

#include <QKeyEvent>

namespace quillon {

bool HeldKeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::KeyRelease) {
        lastRelease_ = Release{key->key(), key->timestamp()};
        return QObject::eventFilter(watched, event);
    }
    const bool repeated =
        key->isAutoRepeat() || (key->timestamp() != 0 && lastRelease_ && lastRelease_->key == key->key() &&
                                lastRelease_->moment == key->timestamp());
    return repeated || QObject::eventFilter(watched, event);
}

}  // namespace quillon
