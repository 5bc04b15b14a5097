#pragma once

// Helpers for the tests of both programs' windows: answering modal windows, and files.
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>
#include <functional>

#include <gtest/gtest.h>

// Calls the action with the next modal window of type T once it is shown.
template <class T> void WhenModal(std::function<void(T*)> action)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            action(w);
        }
    });
    timer->start();
}

inline QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Answers every modal window while it lives, and keeps what they were: a message box's text
// (answered with OK), or any other dialog's class name (closed with its close box).
class ModalLog {
public:
    ModalLog()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal != nullptr && onEach)
                onEach();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                seen << box->text();
                box->accept();
            } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                seen << QString::fromLatin1(dialog->metaObject()->className());
                dialog->reject();
            }
        });
        timer.start(5);
    }
    QStringList seen;
    // Called while each modal window is up, before it is answered.
    std::function<void()> onEach;

private:
    QTimer timer;
};
