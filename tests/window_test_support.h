#pragma once

// Helpers for the tests of both programs' windows: answering modal windows, files and stores.
#include "platform/registry_key.h"
#include "profiles/profile_store.h"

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

// A fresh registry store that holds profiles of the names given, as the programs save them;
// `fill` then adds values or spoils them.
inline void WriteRegistryProfiles(const QString& iniPath, const QString& registryFile,
                                  const QStringList& names,
                                  const std::function<void(RegistryKey&)>& fill = {})
{
    QFile::remove(registryFile);
    ProfileStore store(iniPath, registryFile);
    for (const QString& name : names) {
        ConnectionProfile p;
        p.profileName = name;
        store.AppendProfile(p);
    }
    ASSERT_TRUE(store.SaveAllProfiles());
    if (!fill)
        return;
    RegistryKey key(ProfileStore::kRegistryKeyPath, registryFile);
    ASSERT_TRUE(key.Open());
    fill(key);
    ASSERT_TRUE(key.Close());
}

// Three profiles "<name> 1" to "<name> 3" in a fresh registry store, the port of profile `bad`
// (one-based) stored as the text `port`: a value of the wrong type, which stops a load there.
// `badValue` is that value's name.
inline void WriteThreeProfilesWithABadPort(const QString& iniPath, const QString& registryFile,
                                           const QString& name, int bad, const QString& port,
                                           QString* badValue)
{
    *badValue = QStringLiteral("ConnectionProfile_%1_ToppyPort").arg(bad, 2, 10, QLatin1Char('0'));
    WriteRegistryProfiles(
        iniPath, registryFile,
        {name + QStringLiteral(" 1"), name + QStringLiteral(" 2"), name + QStringLiteral(" 3")},
        [&](RegistryKey& key) { key.WriteString(*badValue, port); });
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
