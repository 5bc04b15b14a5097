#pragma once

// A main window started in temporary folders, with a hand-driven clock and answers for the
// modal windows that later work brings (the AutoConnector, the profiles dialog).
#include "mainwindow/main_window.h"
#include "platform/registry_key.h"
#include "platform/tick_clock.h"
#include "window_test_support.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <functional>
#include <memory>
#include <ostream>

#include <gtest/gtest.h>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

class TestMainWindow : public MainWindow {
public:
    using MainWindow::MainWindow;

    bool autoConnectorResult = true;
    int autoConnectorRuns = 0;
    int profilesDialogRuns = 0;
    bool trayAvailable = false;
    // Room for every view size, unless a test gives a screen of its own.
    QRect availableArea{0, 0, 4096, 2160};
    // Tests of the real modal windows switch the answers off.
    bool realAutoConnector = false;
    bool realProfilesDialog = false;

protected:
    AutoConnectOutcome RunAutoConnector(bool unattended, QString* failure) override
    {
        ++autoConnectorRuns;
        if (realAutoConnector)
            return MainWindow::RunAutoConnector(unattended, failure);
        return autoConnectorResult ? AutoConnectOutcome::Ready : AutoConnectOutcome::GaveUp;
    }
    bool RunProfilesDialog() override
    {
        ++profilesDialogRuns;
        return realProfilesDialog ? MainWindow::RunProfilesDialog() : true;
    }
    bool TrayAvailable() const override { return trayAvailable; }
    QRect AvailableArea() const override { return availableArea; }
};

// An INI section for one profile.
inline QByteArray ProfileSection(int number, const QString& name, quint16 port = 1413,
                                 int remote = 0, quint32 hash = 0)
{
    return QStringLiteral("[ConnectionProfile_%1]\r\nName=%2\r\nToppyIP=127.0.0.1\r\n"
                          "ToppyPort=%3\r\nRemoteImageIndex=%4\r\nPwdHash=%5\r\n")
        .arg(number, 2, 10, QLatin1Char('0'))
        .arg(name)
        .arg(port)
        .arg(remote)
        .arg(qint32(hash)) // stored numbers are signed
        .toUtf8();
}

class MainWindowTestBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Nothing a test does may reach the user's own folders.
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    }

    QString IniPath() const { return dir.filePath(QStringLiteral("KaveloProfiles.ini")); }
    QString RegPath() const { return dir.filePath(QStringLiteral("config/Sorbel/Kavelo.reg")); }

    void WriteIni(const QByteArray& text) { WriteFile(IniPath(), text); }
    void WriteRegistry(const std::function<void(RegistryKey&)>& fill)
    {
        RegistryKey key(ProfileStore::kRegistryKeyPath, RegPath());
        ASSERT_TRUE(key.Open());
        fill(key);
        ASSERT_TRUE(key.Close());
    }

    // Makes the window; FormCreate is left to the test, so that it can watch the start.
    TestMainWindow& Make(const QStringList& parameters = {})
    {
        MainWindowEnvironment e;
        e.parameters = parameters;
        e.programPath = QCoreApplication::applicationFilePath();
        e.profilesIniPath = IniPath();
        e.registryFile = RegPath();
        e.semaphoreName =
            QStringLiteral("KaveloTest-") + QUuid::createUuid().toString(QUuid::Id128);
        e.clock = &clock;
        e.watchPower = false;
        window = std::make_unique<TestMainWindow>(e);
        return *window;
    }

    // Makes and starts the window; the start must not end the program.
    TestMainWindow& Start(const QStringList& parameters = {})
    {
        TestMainWindow& w = Make(parameters);
        const std::optional<int> exitCode = w.FormCreate();
        EXPECT_FALSE(exitCode.has_value()) << "exit code " << exitCode.value_or(0);
        return w;
    }

    template <class T> T* Child(const char* name) const
    {
        return window->findChild<T*>(QLatin1String(name));
    }

    QTemporaryDir dir;
    QTemporaryDir runtime;
    ManualTickClock clock;
    std::unique_ptr<TestMainWindow> window;
};
