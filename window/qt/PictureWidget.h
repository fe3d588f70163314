#pragma once
// A picture element: its image drawn unscaled from the top-left corner of its box (what
// lies beyond the box is not shown), at the device pixel ratio of the screen it is on.
// A picture that clicks takes the keyboard focus and clicks on Space or Return, as the
// button it shows would; for screen readers it is a button named by its caption, any
// other picture an image named by what it shows.
#include <QImage>
#include <QWidget>
#include <functional>

namespace quillon {

class PictureWidget : public QWidget {
    Q_OBJECT
public:
    // The picture for a scale (device pixels per window pixel), its device pixel ratio set.
    using Drawing = std::function<QImage(qreal scale)>;
    enum class Kind { Image, Button };

    PictureWidget(Drawing drawing, Kind kind, const QString& accessibleName, QWidget* parent);
    bool Clicks() const { return kind_ == Kind::Button; }
    // The picture as shown on the widget's screen.
    QImage Shown();

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Drawing drawing_;
    Kind kind_;
    QImage drawn_;  // for the latest device pixel ratio
    bool pressed_ = false;
};

}  // namespace quillon
