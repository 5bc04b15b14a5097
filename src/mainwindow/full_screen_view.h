#pragma once

#include <QWidget>

class PictureView;
class QScreen;

// The live picture alone on a whole screen: as large as it fits with its aspect, on black.
// A double-click, or closing the window, asks to leave.
class FullScreenView : public QWidget {
    Q_OBJECT
public:
    explicit FullScreenView(QWidget* parent = nullptr);

    // The picture stays owned by the caller and must outlive the view.
    void SetPicture(const QImage* image);
    // The shape the picture keeps, 4:3 for instance; its own size when empty.
    void SetAspect(const QSize& aspect);
    PictureView* View() const { return view; }

    // Covers the screen and takes the keyboard.
    void Enter(QScreen* screen);

signals:
    void LeaveRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void PlacePicture();

    PictureView* view;
    QSize aspect;
};
