#pragma once

#include <QImage>
#include <QWidget>

// Shows the panel picture at its own size, repainting only what a frame drew.
class VfdPanelView : public QWidget {
    Q_OBJECT
public:
    explicit VfdPanelView(QWidget* parent = nullptr);

    void SetPicture(const QImage* picture);
    // The part of the picture that changed.
    void PictureChanged(const QRect& area);

    QSize sizeHint() const override;
    int PaintCount() const { return paintCount; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const QImage* picture = nullptr;
    int paintCount = 0;
};
