#pragma once
// A picture element: its image drawn unscaled from the top-left corner of its box (what
// lies beyond the box is not shown), and a click when the mouse is pressed and released on it.
#include <QImage>
#include <QWidget>

namespace quillon {

class PictureWidget : public QWidget {
    Q_OBJECT
public:
    PictureWidget(QImage image, QWidget* parent);
    const QImage& Image() const { return image_; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage image_;
    bool pressed_ = false;
};

}  // namespace quillon
