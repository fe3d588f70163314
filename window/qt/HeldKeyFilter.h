#pragma once
// Return or Enter held down clicks a button of the window once, as Space does: a key left
// down (the key that answered a box, whose release never came) would otherwise click
// UPGRADE, or DONE/NEW, at the keyboard's repeat rate, starting the run afresh each time.
// A repeated press is known by Qt's flag, or by the release just before it, which a
// keyboard's repeat gives the same moment: Qt sets the flag only when it finds both in its
// queue at once, and on a busy machine they may come apart. (An event without a moment, as
// a test or another program makes one, is no repeat of anything.)
#include <QObject>
#include <optional>

namespace quillon {

class HeldKeyFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Release {
        int key;
        unsigned long long moment;
    };
    std::optional<Release> lastRelease_;  // Return or Enter last came up
};

}  // namespace quillon
