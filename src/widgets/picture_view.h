#pragma once

#include <QImage>
#include <QWidget>

// Shows a picture that its owner draws into (Kavelo's live picture, KaveloVFD's panel), at its
// own size or scaled. It paints only the rectangles it is told have changed, so an update that
// redraws a few blocks or elements repaints only those, scaled.
class PictureView : public QWidget {
    Q_OBJECT
public:
    explicit PictureView(QWidget* parent = nullptr);

    // The picture stays owned by the caller and must outlive the view.
    void SetPicture(const QImage* image);
    // The part of the picture that changed; an empty rectangle changes nothing.
    void PictureChanged(const QRect& rect);

    // The size the picture is shown at, which is also the view's size; an empty size shows it
    // at its own.
    void SetShownSize(const QSize& size);
    QSize ShownSize() const;
    // Where a rectangle of the picture shows in the view: every view pixel its pixels reach,
    // the smoothed neighbours included.
    QRect ViewRect(const QRect& pictureRect) const;
    // The picture's pixels that a rectangle of the view shows.
    QRect PictureRect(const QRect& viewRect) const;
    // Whether each picture pixel covers whole device pixels, so that it is drawn as a block of
    // its own colour; other sizes are drawn smoothly.
    bool PixelExact() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double ScaleX() const;
    double ScaleY() const;
    // The whole-number factor of a pixel-exact size on a screen of one device pixel per pixel,
    // or 0.
    int WholeFactor() const;
    void PaintWholeFactor(const QRegion& region, int factor, QPainter& painter);

    const QImage* picture = nullptr;
    QSize shownSize;
    // The picture at a whole-number factor, drawn block by block as they change: copying it
    // is far cheaper than a scaled draw of the picture.
    QImage enlarged;
};
