#pragma once

#include <QImage>
#include <QWidget>

// Shows the session's live picture. It paints only the rectangles it is told have changed, so a
// data event that redraws a few blocks repaints only those.
class LivePictureView : public QWidget {
    Q_OBJECT
public:
    explicit LivePictureView(QWidget* parent = nullptr);

    // The picture stays owned by the caller and must outlive the view.
    void SetPicture(const QImage* image);
    void PictureChanged(const QRect& rect);

    QSize sizeHint() const override { return {720, 576}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const QImage* picture = nullptr;
};
