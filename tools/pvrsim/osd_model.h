#pragma once

#include "protocol/protocol.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

// Remote-control keys the simulated PVR reacts to (0x10000 + the PVR's key number).
namespace pvrkey {
constexpr quint32 kDigit0 = 0x10000; // kDigit0 + n for the digit n
constexpr quint32 kPower = 0x1000A;
constexpr quint32 kRingUp = 0x10012;
constexpr quint32 kInfo = 0x10014;
constexpr quint32 kExit = 0x10017;
constexpr quint32 kMenu = 0x1001C;
constexpr quint32 kRingDown = 0x1001D;
constexpr quint32 kOk = 0x1001E;
constexpr quint32 kRecord = 0x1003D;
constexpr quint32 kChannelUp = 0x10045;
constexpr quint32 kChannelDown = 0x10046;
} // namespace pvrkey

// Character codes of MSG_DirectKey with a meaning of their own in the text-entry screen.
namespace directkey {
constexpr quint32 kBackspace = 8;
constexpr quint32 kEnter = 13;
constexpr quint32 kEscape = 27;
} // namespace directkey

enum class OsdScreen { Viewing, Menu, TextEntry };

// The state of the simulated PVR's on-screen display and the rules by which remote keys and typed
// characters change it. Plain data: the server renders it and sends what the changes produce.
class OsdModel {
public:
    // The outcome of one input: whether the picture may have changed, and the notices it raises.
    struct Reaction {
        bool changed = false;
        QList<kavelo::Notice> notices;
    };

    static constexpr int kMaxNameLength = 24;
    static constexpr int kMenuRenameChannel = 0;

    OsdModel();

    // A MSG_Key code with its flags: releases are ignored, the held flag repeats a press.
    Reaction PressKey(quint32 code);
    // A MSG_DirectKey code; only the text-entry screen takes characters.
    Reaction TypeCharacter(quint32 code);
    // True when the minute shown in the banner changed.
    bool SetClock(QTime time);
    // What a reboot leaves: the PVR on, screens closed, no recording; channels and names stay.
    void Reset();

    bool Standby() const { return standby; }
    bool Recording() const { return recording; }
    OsdScreen Screen() const { return screen; }
    QTime Clock() const { return clock; }
    int Channel() const { return channel; }
    int ChannelCount() const { return int(names.size()); }
    QString ChannelName(int number) const;
    QString ProgrammeTitle(int number) const;
    QString ProgrammeTimes(int number) const;
    int ProgrammeProgress(int number) const; // percent
    QString PendingDigits() const { return pendingDigits; }
    QStringList MenuEntries() const;
    int MenuIndex() const { return menuIndex; }
    bool InfoVisible() const { return infoVisible; }
    QString InfoTitle() const { return infoTitle; }
    QStringList InfoLines() const { return infoLines; }
    QString EnteredText() const { return enteredText; }

private:
    Reaction ViewingKey(quint32 key);
    Reaction MenuKey(quint32 key);
    Reaction TextEntryKey(quint32 key);
    Reaction EnterStandby();
    Reaction CloseTextEntry(bool save, OsdScreen next);
    void AddDigit(int digit);
    void CommitDigits();
    void StepChannel(int delta);
    void ShowProgrammeInfo();
    void ShowMenuEntryInfo();

    bool standby = false;
    bool recording = false;
    OsdScreen screen = OsdScreen::Viewing;
    QTime clock{20, 15};
    int channel = 1;
    QStringList names;
    QString pendingDigits;
    int menuIndex = 0;
    bool infoVisible = false;
    QString infoTitle;
    QStringList infoLines;
    QString enteredText;
};
