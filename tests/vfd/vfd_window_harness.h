#pragma once

// A viewer window started in temporary folders, with a hand-driven clock and helpers that
// answer its modal boxes.
#include "platform/tick_clock.h"
#include "vfdwindow/vfd_window.h"
#include "window_test_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

// An INI section for one profile.
inline QByteArray ProfileSection(int number, const QString& name, quint16 vfdPort = 1415,
                                 const QString& address = QStringLiteral("127.0.0.1"))
{
    return QStringLiteral("[ConnectionProfile_%1]\r\nName=%2\r\nToppyIP=%3\r\nToppyVFDPort=%4\r\n")
        .arg(number, 2, 10, QLatin1Char('0'))
        .arg(name, address)
        .arg(vfdPort)
        .toUtf8();
}

// The window with the desktop's tray decided by the test.
class TestVfdWindow : public VfdWindow {
public:
    using VfdWindow::VfdWindow;
    bool trayAvailable = false;
    // Room for every view size, unless a test gives a screen of its own.
    QRect availableArea{0, 0, 4096, 2160};

protected:
    bool TrayAvailable() const override { return trayAvailable; }
    QRect AvailableArea() const override { return availableArea; }
};

// Temporary folders for the stores and the lock, set up before any window is made.
class VfdWindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir(dir.path()).mkpath(QStringLiteral("config"));
        QDir(dir.path()).mkpath(QStringLiteral("runtime"));
        QFile::setPermissions(dir.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_RUNTIME_DIR", dir.filePath(QStringLiteral("runtime")).toUtf8());
        environment.programPath = QCoreApplication::applicationFilePath();
        environment.profilesIniPath = IniPath();
        environment.registryFile = dir.filePath(QStringLiteral("config/Sorbel/Kavelo.reg"));
        environment.semaphoreName =
            QStringLiteral("KaveloVFDTest-") + QUuid::createUuid().toString(QUuid::Id128);
        environment.clock = &clock;
    }

    QString IniPath() const { return dir.filePath(QStringLiteral("KaveloProfiles.ini")); }
    void WriteIni(const QByteArray& text) { WriteFile(IniPath(), text); }

    // A window that has run FormCreate; the start must succeed.
    TestVfdWindow& Start(const QStringList& parameters = {})
    {
        environment.parameters = parameters;
        windows.push_back(std::make_unique<TestVfdWindow>(environment));
        auto& w = static_cast<TestVfdWindow&>(*windows.back());
        w.availableArea = availableArea;
        const std::optional<int> exitCode = w.FormCreate();
        EXPECT_FALSE(exitCode.has_value()) << (exitCode ? *exitCode : 0);
        return w;
    }

    std::optional<int> StartExpectingExit(const QStringList& parameters = {})
    {
        environment.parameters = parameters;
        windows.push_back(std::make_unique<TestVfdWindow>(environment));
        return windows.back()->FormCreate();
    }

    QTemporaryDir dir;
    ManualTickClock clock{100000};
    VfdWindowEnvironment environment;
    // The screen's available area the windows started see.
    QRect availableArea{0, 0, 4096, 2160};
    std::vector<std::unique_ptr<VfdWindow>> windows;
};
