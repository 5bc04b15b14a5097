#pragma once

#include <QUrl>
#include <QWidget>

class QLabel;
class QPushButton;

// The window of File > "Share on the network...": the link to open on a phone, as text to
// select or copy and as a QR code, and where Kavelo listens; or why it could not share.
// Closing it stops sharing.
class ShareWindow : public QWidget {
    Q_OBJECT
public:
    // Modules of the QR code, in pixels: large enough for a phone's camera at arm's length.
    static constexpr int kQrScale = 6;

    explicit ShareWindow(QWidget* parent = nullptr);

    void ShowLink(const QUrl& link, const QString& listening);
    void ShowError(const QString& text);
    QString LinkText() const;

    // Handlers, named after their component and event.
    void Button_CopyLinkClick();

signals:
    // The user closed the window (or its button): sharing ends.
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* Label_Intro;
    QLabel* Label_Link;
    QLabel* Image_Qr;
    QLabel* Label_Listening;
    QLabel* Label_Error;
    QPushButton* Button_CopyLink;
    QPushButton* Button_Close;
};
