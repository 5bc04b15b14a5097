#pragma once

#include <QImage>
#include <QWidget>

// Shows a picture that its owner draws into (Kavelo's live picture, KaveloVFD's panel) at its
// own size. It paints only the rectangles it is told have changed, so an update that redraws a
// few blocks or elements repaints only those.
class PictureView : public QWidget {
    Q_OBJECT
public:
    explicit PictureView(QWidget* parent = nullptr);

    // The picture stays owned by the caller and must outlive the view.
    void SetPicture(const QImage* image);
    // The part of the picture that changed; an empty rectangle changes nothing.
    void PictureChanged(const QRect& rect);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const QImage* picture = nullptr;
};
