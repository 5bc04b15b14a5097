#pragma once

// The real programs on a real X server: each test gets its own Xvfb (a free display number that
// the server picks itself), its own pvrsim on free loopback ports, and copies of the programs in
// a folder of their own with their own profiles INI, keymap, settings and runtime folder, so that
// nothing of the user's is read or touched. Input goes in through XTest (xdotool), the clipboard
// through xclip, and what the user sees comes back as screenshots read at pixels.
#include "program_process.h"
#include "wait_until.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

class DesktopSession : public ::testing::Test {
public:
    static constexpr int kTimeoutMs = 30000;

    struct Geometry {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };

protected:
    void SetUp() override
    {
        for (const char* tool : {"Xvfb", "xdotool", "xclip", "import"}) {
            ASSERT_FALSE(QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                << tool << " is missing: scripts/setup installs it";
        }
        ASSERT_TRUE(folder.isValid());
        for (const char* sub : {"programs", "runtime", "config", "home", "out"})
            ASSERT_TRUE(QDir(folder.path()).mkpath(QLatin1String(sub)));
        QFile::setPermissions(Path(QStringLiteral("runtime")), QFileDevice::ReadOwner |
                                                                   QFileDevice::WriteOwner |
                                                                   QFileDevice::ExeOwner);
        StartXServer();
        StartPvrsim();
    }

    void TearDown() override
    {
        if (HasFailure()) {
            SaveScreen(Path(QStringLiteral("out/failure.png")));
            std::cerr << "pvrsim log:\n" << PvrsimLog().join(u'\n').toStdString() << "\n";
            for (const auto& program : programs)
                std::cerr << "program output:\n" << program->errors.toStdString() << "\n";
            // Kept for a look: the folder lives on after a failure.
            folder.setAutoRemove(false);
            std::cerr << "files of the failed test: " << folder.path().toStdString() << "\n";
        }
        // The programs end before their X server and their PVR.
        programs.clear();
        helpers.clear();
        pvrsim.reset();
        xserver.reset();
    }

    QString Path(const QString& name) const { return folder.filePath(name); }

    // The built program, or the one of that name in KAVELO_DESKTOP_PROGRAMS when it is set (to
    // run these tests against another build, an older one for instance).
    static QString Program(const QString& name, const QString& built)
    {
        const QString other = qEnvironmentVariable("KAVELO_DESKTOP_PROGRAMS");
        return other.isEmpty() ? built : QDir(other).filePath(name);
    }
    static QString KaveloProgram()
    {
        return Program(QStringLiteral("Kavelo"), QStringLiteral(KAVELO_PATH));
    }
    QString Display() const { return display; }

    // The environment of every program of the test: its X server, its folders, no Wayland.
    QProcessEnvironment Environment() const
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("DISPLAY"), display);
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        e.remove(QStringLiteral("WAYLAND_DISPLAY"));
        e.remove(QStringLiteral("XAUTHORITY"));
        e.insert(QStringLiteral("XDG_RUNTIME_DIR"), Path(QStringLiteral("runtime")));
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), Path(QStringLiteral("config")));
        e.insert(QStringLiteral("HOME"), Path(QStringLiteral("home")));
        e.insert(QStringLiteral("QT_LOGGING_RULES"),
                 QStringLiteral("kavelo.mainwindow=true;kavelo.mainwindow.connection=true;"
                                "kavelo.remote=true"));
        return e;
    }

    // --- the programs ------------------------------------------------------------------------

    // A copy of the program beside its profiles INI (one profile, "Simulator", on our pvrsim)
    // and the keymap file given; started with the arguments, with its standard error collected.
    ProgramProcess& StartProgram(const QString& built, const QString& name,
                                 const QStringList& arguments)
    {
        const QString copy = Path(QStringLiteral("programs/") + name);
        if (!QFile::exists(copy)) {
            EXPECT_TRUE(QFile::copy(built, copy)) << built.toStdString();
        }
        if (!QFile::exists(ProfilesIniPath()))
            WriteProfiles();
        programs.push_back(std::make_unique<ProgramProcess>(copy, arguments, Environment()));
        return *programs.back();
    }

    // The profiles INI beside the programs: the one profile "Simulator" on our pvrsim (its
    // display server on `displayPort` when one is given), then section "Window" with
    // `windowSettings` when they are given.
    QString ProfilesIniPath() const { return Path(QStringLiteral("programs/KaveloProfiles.ini")); }
    void WriteProfiles(const std::optional<QByteArray>& windowSettings = std::nullopt,
                       quint16 displayPort = 0)
    {
        QByteArray text = QStringLiteral("[ConnectionProfile_01]\r\nName=Simulator\r\n"
                                         "ToppyIP=127.0.0.1\r\nToppyPort=%1\r\nToppyVFDPort=%2\r\n")
                              .arg(kaveloPort)
                              .arg(displayPort != 0 ? displayPort : vfdPort)
                              .toUtf8();
        if (windowSettings)
            text += "[Window]\r\n" + *windowSettings;
        QFile ini(ProfilesIniPath());
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ASSERT_EQ(ini.write(text), text.size());
    }
    QString IniText() const
    {
        QFile ini(ProfilesIniPath());
        return ini.open(QIODevice::ReadOnly) ? QString::fromUtf8(ini.readAll()) : QString();
    }

    // Kavelo.ini beside the programs, used for every remote model.
    void WriteKeymap(const QByteArray& text)
    {
        QFile file(Path(QStringLiteral("programs/Kavelo.ini")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // Kavelo with /autoconnect: returns once the session is up and the window is on the screen
    // with the keyboard.
    QString StartConnectedKavelo(const QString& built)
    {
        ProgramProcess& kavelo =
            StartProgram(built, QStringLiteral("Kavelo"), {QStringLiteral("/autoconnect")});
        // Kavelo sends the Hide OSD state right after its login.
        EXPECT_TRUE(WaitForLog(QStringLiteral("HIDEOSD"))) << kavelo.errors.toStdString();
        const QString window = WaitForWindow(QStringLiteral("^Simulator - Kavelo$"));
        Focus(window);
        return window;
    }

    // A helper that runs for the rest of the test (xclip serving the clipboard, busy loops).
    ProgramProcess& StartHelper(const QString& program, const QStringList& arguments)
    {
        helpers.push_back(std::make_unique<ProgramProcess>(program, arguments, Environment()));
        return *helpers.back();
    }

    // --- the X server ------------------------------------------------------------------------

    // Runs an X client to its end; its standard output, or an empty text after a test failure.
    QString X(const QString& program, const QStringList& arguments)
    {
        QProcess process;
        process.setProcessEnvironment(Environment());
        process.start(program, arguments);
        if (!process.waitForFinished(kTimeoutMs) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0) {
            ADD_FAILURE() << program.toStdString() << " " << arguments.join(u' ').toStdString()
                          << " failed: " << process.readAllStandardError().toStdString();
            return {};
        }
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }
    QString Xdo(const QStringList& arguments) { return X(QStringLiteral("xdotool"), arguments); }

    // The visible windows whose caption matches the pattern.
    QStringList Windows(const QString& captionPattern)
    {
        QProcess process;
        process.setProcessEnvironment(Environment());
        process.start(QStringLiteral("xdotool"),
                      {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                       QStringLiteral("--name"), captionPattern});
        process.waitForFinished(kTimeoutMs);
        return QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }
    QString WaitForWindow(const QString& captionPattern)
    {
        QStringList found;
        const bool shown = WaitUntil(
            [&] {
                found = Windows(captionPattern);
                return !found.isEmpty();
            },
            kTimeoutMs);
        EXPECT_TRUE(shown) << "no window " << captionPattern.toStdString();
        return found.value(0);
    }
    bool WaitForNoWindow(const QString& captionPattern)
    {
        return WaitUntil([&] { return Windows(captionPattern).isEmpty(); }, kTimeoutMs);
    }
    QString FocusedWindow() { return Xdo({QStringLiteral("getwindowfocus")}); }
    void Focus(const QString& window)
    {
        Xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    }

    Geometry GeometryOf(const QString& window)
    {
        Geometry g;
        const QString shell =
            Xdo({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
        for (const QString& line : shell.split(u'\n')) {
            const QString value = line.section(u'=', 1);
            if (line.startsWith(QLatin1String("X=")))
                g.x = value.toInt();
            else if (line.startsWith(QLatin1String("Y=")))
                g.y = value.toInt();
            else if (line.startsWith(QLatin1String("WIDTH=")))
                g.width = value.toInt();
            else if (line.startsWith(QLatin1String("HEIGHT=")))
                g.height = value.toInt();
        }
        return g;
    }

    // Pointer actions at a point of the window.
    void MoveTo(const QString& window, QPoint point)
    {
        const Geometry g = GeometryOf(window);
        Xdo({QStringLiteral("mousemove"), QStringLiteral("--sync"),
             QString::number(g.x + point.x()), QString::number(g.y + point.y())});
    }
    void Click(const QString& window, QPoint point, int count = 1)
    {
        MoveTo(window, point);
        Xdo({QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(count),
             QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("1")});
    }

    // Keys through XTest, as the keyboard would give them to the focused window.
    void Keys(const QStringList& keys)
    {
        Xdo(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40")} +
            keys);
    }
    void Type(const QString& text)
    {
        Xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text});
    }

    // The whole screen as the user sees it.
    QImage Screen()
    {
        const QString path = Path(QStringLiteral("out/screen.png"));
        SaveScreen(path);
        return QImage(path).convertToFormat(QImage::Format_RGB32);
    }
    void SaveScreen(const QString& path)
    {
        if (!xserver)
            return;
        QFile::remove(path);
        QProcess process;
        process.setProcessEnvironment(Environment());
        process.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                 QStringLiteral("-strip"), path});
        process.waitForFinished(kTimeoutMs);
    }
    // Waits until the screen's pixel at the point of the window has the colour.
    bool WaitForPixel(const QString& window, QPoint point, QRgb colour)
    {
        QRgb seen = 0;
        const bool ok = WaitUntil(
            [&] {
                const Geometry g = GeometryOf(window);
                const QImage screen = Screen();
                seen = screen.isNull() ? 0 : screen.pixel(g.x + point.x(), g.y + point.y());
                return (seen & 0xFFFFFF) == (colour & 0xFFFFFF);
            },
            kTimeoutMs / 3);
        if (!ok)
            ADD_FAILURE() << "pixel " << point.x() << "," << point.y() << " is "
                          << QString::number(seen & 0xFFFFFF, 16).toStdString() << ", not "
                          << QString::number(colour & 0xFFFFFF, 16).toStdString();
        return ok;
    }

    // The desktop clipboard holds the text (served by xclip until the test ends).
    void SetClipboard(const QByteArray& text)
    {
        QFile file(Path(QStringLiteral("out/clipboard.txt")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        StartHelper(QStringLiteral("xclip"),
                    {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                     QStringLiteral("clipboard"), QStringLiteral("-in"), file.fileName()});
        // Served once another client reads it back.
        ASSERT_TRUE(WaitUntil(
            [&] {
                QProcess out;
                out.setProcessEnvironment(Environment());
                out.start(QStringLiteral("xclip"),
                          {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                           QStringLiteral("-out")});
                out.waitForFinished(kTimeoutMs);
                return out.readAllStandardOutput() == text;
            },
            kTimeoutMs));
    }

    // --- pvrsim's log ------------------------------------------------------------------------

    QStringList PvrsimLog() const
    {
        QFile file(Path(QStringLiteral("pvrsim.log")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    // The messages logged after the first `from` lines, without the keep-alives.
    QStringList LogSince(qsizetype from) const
    {
        QStringList lines = PvrsimLog().mid(from);
        lines.removeAll(QStringLiteral("KEEPALIVE"));
        return lines;
    }
    bool WaitForLog(const QString& startOfLine, qsizetype from = 0)
    {
        return WaitUntil(
            [&] {
                const QStringList lines = LogSince(from);
                return std::any_of(lines.cbegin(), lines.cend(), [&](const QString& line) {
                    return line.startsWith(startOfLine);
                });
            },
            kTimeoutMs);
    }
    // Waits until the log after `from` ends with the line, then a while longer for stragglers
    // that would follow it.
    QStringList WaitForLogEndingWith(const QString& last, qsizetype from)
    {
        WaitForLog(last, from);
        WaitUntil([] { return false; }, 300);
        return LogSince(from);
    }

    // pvrsim ends as if switched off: the system closes its connections.
    void StopPvrsim() { pvrsim.reset(); }
    // pvrsim again on the ports it had, with a fresh log.
    void RestartPvrsim(const QStringList& arguments = {})
    {
        pvrsim.reset();
        StartPvrsim(arguments);
    }

    quint16 kaveloPort = 0;
    quint16 vfdPort = 0;
    // Set before SetUp: the X server's screen and pvrsim's options of the test's choosing.
    QString screenSize = QStringLiteral("1280x1024x24");
    QStringList pvrsimOptions;
    // The programs started, in order.
    std::vector<std::unique_ptr<ProgramProcess>> programs;

private:
    void StartXServer()
    {
        // Xvfb writes the display number it found free to the descriptor given.
        const QString numberFile = Path(QStringLiteral("display"));
        xserver = std::make_unique<ProgramProcess>(
            QStringLiteral("/bin/sh"),
            QStringList{QStringLiteral("-c"),
                        QStringLiteral("exec Xvfb -displayfd 3 -screen 0 \"$2\" "
                                       "-nolisten tcp -noreset 3>\"$1\""),
                        QStringLiteral("sh"), numberFile, screenSize},
            QProcessEnvironment::systemEnvironment());
        QString number;
        ASSERT_TRUE(WaitUntil(
            [&] {
                QFile file(numberFile);
                if (file.open(QIODevice::ReadOnly))
                    number = QString::fromUtf8(file.readAll()).trimmed();
                return !number.isEmpty();
            },
            kTimeoutMs))
            << "Xvfb did not start: " << xserver->errors.toStdString();
        display = u':' + number;
    }

    // On free ports the first time, on the same ones after that.
    void StartPvrsim(const QStringList& arguments = {})
    {
        pvrsim = std::make_unique<ProgramProcess>(
            Program(QStringLiteral("pvrsim"), QStringLiteral(PVRSIM_PATH)),
            QStringList{QStringLiteral("--kavelo-port"), QString::number(kaveloPort),
                        QStringLiteral("--vfd-port"), QString::number(vfdPort),
                        QStringLiteral("--log"), Path(QStringLiteral("pvrsim.log"))} +
                pvrsimOptions + arguments,
            QProcessEnvironment::systemEnvironment());
        QString out;
        QObject::connect(&pvrsim->process, &QProcess::readyReadStandardOutput, [&] {
            out += QString::fromUtf8(pvrsim->process.readAllStandardOutput());
        });
        const QRegularExpression vfd(QStringLiteral("^vfd 127\\.0\\.0\\.1:(\\d+)$"),
                                     QRegularExpression::MultilineOption);
        ASSERT_TRUE(WaitUntil([&] { return vfd.match(out).hasMatch(); }, kTimeoutMs))
            << "pvrsim did not start: " << pvrsim->errors.toStdString();
        QObject::disconnect(&pvrsim->process, &QProcess::readyReadStandardOutput, nullptr, nullptr);
        vfdPort = quint16(vfd.match(out).captured(1).toUInt());
        kaveloPort = quint16(QRegularExpression(QStringLiteral("^kavelo 127\\.0\\.0\\.1:(\\d+)$"),
                                                QRegularExpression::MultilineOption)
                                 .match(out)
                                 .captured(1)
                                 .toUInt());
        ASSERT_NE(kaveloPort, 0);
    }

    QTemporaryDir folder;
    QString display;
    std::unique_ptr<ProgramProcess> xserver;
    std::unique_ptr<ProgramProcess> pvrsim;
    std::vector<std::unique_ptr<ProgramProcess>> helpers;
};

// The tests of Kavelo's window: a keymap of the test's own, and Kavelo connected to pvrsim.
class KaveloWindowSession : public DesktopSession {
protected:
    void SetUp() override
    {
        DesktopSession::SetUp();
        if (HasFatalFailure())
            return;
        WriteKeymap(keymap);
    }
    // Kavelo started connected; `window` is its window, on the screen with the keyboard.
    void Connect()
    {
        window = StartConnectedKavelo(KaveloProgram());
        ASSERT_FALSE(window.isEmpty());
    }

    // Set before SetUp: Kavelo.ini beside the programs.
    QByteArray keymap;
    QString window;
};
