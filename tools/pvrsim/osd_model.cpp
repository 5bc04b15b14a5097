#include "osd_model.h"

#include <QChar>
#include <iterator>

using namespace kavelo;

namespace {

const char* const kChannelNames[] = {
    "Kavelo Eins",   "Nordlicht TV",  "Sport Arena",   "Kino 24",       "Nachrichten Plus",
    "Musikwelle",    "Kinderland",    "Doku Welt",     "Regional West", "Wetter Info",
    "Serien Zeit",   "Reise & Natur", "Geschichte TV", "Technik Kanal", "Comedy Box",
    "Klassik Radio", "Heimat Kanal",  "Auto Motor",    "Kochstudio",    "Teleshop 1",
};

const char* const kProgrammes[] = {
    "Evening News",      "Football: Cup Final", "The Long Winter", "Weather Outlook",
    "Mountain Railways", "Late Night Show",     "Cartoon Hour",    "Concert in the Park",
    "Detective Brenner", "Garden Time",         "Science Now",     "Old Towns of Europe",
};

const char* const kMenuEntries[] = {
    "Rename channel", "Channel list", "Recordings", "Timers", "Installation", "System information",
};

const char* const kMenuInfo[][2] = {
    {"", ""},
    {"20 channels in the favourite list.", "Use P+ and P- to change channel."},
    {"3 recordings, 112 GB free.", "Playback is not simulated."},
    {"No timers set.", "Press RECORD to record the current channel."},
    {"Satellite: 19.2 E", "Signal: 87 %   Quality: 92 %"},
    {"Model: TMS simulator", "Firmware: 1.0.0 (pvrsim)"},
};

constexpr int kMenuEntryCount = int(std::size(kMenuEntries));

} // namespace

OsdModel::OsdModel()
{
    for (const char* name : kChannelNames)
        names_.append(QString::fromUtf8(name));
}

QString OsdModel::ChannelName(int number) const
{
    return number >= 1 && number <= ChannelCount() ? names_[number - 1] : QString();
}

QString OsdModel::ProgrammeTitle(int number) const
{
    return QString::fromUtf8(kProgrammes[(number - 1 + 12) % 12]);
}

QString OsdModel::ProgrammeTimes(int number) const
{
    // Every channel starts its programme on the hour or the half hour before the clock.
    const QTime start(clock_.hour(), clock_.minute() < 30 ? 0 : 30);
    const QTime end = start.addSecs(60 * (45 + 15 * (number % 4)));
    return QStringLiteral("%1 - %2").arg(start.toString(QStringLiteral("HH:mm")),
                                         end.toString(QStringLiteral("HH:mm")));
}

int OsdModel::ProgrammeProgress(int number) const
{
    const int length = 45 + 15 * (number % 4);
    return qMin(100, (clock_.minute() % 30) * 100 / length);
}

QStringList OsdModel::MenuEntries() const
{
    QStringList entries;
    for (const char* entry : kMenuEntries)
        entries.append(QString::fromUtf8(entry));
    return entries;
}

OsdModel::Reaction OsdModel::PressKey(quint32 code)
{
    if (code & kKeyReleaseFlag)
        return {};
    const bool repeat = code & kKeyHeldFlag;
    // The switch-off command is a shift-click on power: it goes to standby whatever runs.
    if ((code & ~kKeyHeldFlag) == kSwitchOffKeyCode)
        return repeat ? Reaction{} : EnterStandby();
    const quint32 key = code & ~(kKeyHeldFlag | kShiftClickFlag);
    const bool toggle =
        key == pvrkey::Power || key == pvrkey::Record || key == pvrkey::Menu || key == pvrkey::Info;
    if (repeat && toggle)
        return {};

    if (standby_) {
        if (key != pvrkey::Power)
            return {};
        standby_ = false;
        return {true, {}};
    }
    if (key == pvrkey::Power) {
        if (recording_)
            return {false, {NOTICE_RecordingActive}};
        return EnterStandby();
    }
    if (key == pvrkey::Record) {
        recording_ = !recording_;
        return {true, {}};
    }
    switch (screen_) {
    case OsdScreen::Viewing:
        return ViewingKey(key);
    case OsdScreen::Menu:
        return MenuKey(key);
    case OsdScreen::TextEntry:
        return TextEntryKey(key);
    }
    return {};
}

OsdModel::Reaction OsdModel::TypeCharacter(quint32 code)
{
    if (standby_ || screen_ != OsdScreen::TextEntry)
        return {};
    switch (code) {
    case directkey::Backspace:
        if (enteredText_.isEmpty())
            return {};
        enteredText_.chop(1);
        return {true, {}};
    case directkey::Enter:
        return CloseTextEntry(true, OsdScreen::Menu);
    case directkey::Escape:
        return CloseTextEntry(false, OsdScreen::Menu);
    default:
        break;
    }
    if (code < 0x20 || code > 0xFFFF || enteredText_.size() >= MaxNameLength)
        return {};
    const QChar c{char16_t(code)};
    if (!c.isPrint() || c.isSurrogate())
        return {};
    enteredText_.append(c);
    return {true, {}};
}

bool OsdModel::SetClock(QTime time)
{
    const QTime minute(time.hour(), time.minute());
    if (minute == clock_)
        return false;
    clock_ = minute;
    return true;
}

void OsdModel::Reset()
{
    standby_ = false;
    recording_ = false;
    screen_ = OsdScreen::Viewing;
    pendingDigits_.clear();
    menuIndex_ = 0;
    infoVisible_ = false;
    enteredText_.clear();
}

OsdModel::Reaction OsdModel::ViewingKey(quint32 key)
{
    if (key >= pvrkey::Digit0 && key <= pvrkey::Digit0 + 9) {
        AddDigit(int(key - pvrkey::Digit0));
        return {true, {}};
    }
    switch (key) {
    case pvrkey::ChannelUp:
    case pvrkey::RingUp:
        StepChannel(1);
        return {true, {}};
    case pvrkey::ChannelDown:
    case pvrkey::RingDown:
        StepChannel(-1);
        return {true, {}};
    case pvrkey::Menu:
        pendingDigits_.clear();
        infoVisible_ = false;
        menuIndex_ = 0;
        screen_ = OsdScreen::Menu;
        return {true, {}};
    case pvrkey::Ok:
        if (pendingDigits_.isEmpty())
            return {};
        CommitDigits();
        return {true, {}};
    case pvrkey::Exit:
        if (!pendingDigits_.isEmpty())
            pendingDigits_.clear();
        else if (infoVisible_)
            infoVisible_ = false;
        else
            return {};
        return {true, {}};
    case pvrkey::Info:
        if (infoVisible_)
            infoVisible_ = false;
        else
            ShowProgrammeInfo();
        return {true, {}};
    default:
        return {};
    }
}

OsdModel::Reaction OsdModel::MenuKey(quint32 key)
{
    if (infoVisible_) {
        // The box opened from a menu entry takes the keys until it is closed.
        if (key != pvrkey::Exit && key != pvrkey::Ok && key != pvrkey::Menu)
            return {};
        infoVisible_ = false;
        if (key == pvrkey::Menu)
            screen_ = OsdScreen::Viewing;
        return {true, {}};
    }
    switch (key) {
    case pvrkey::RingUp:
        menuIndex_ = (menuIndex_ + kMenuEntryCount - 1) % kMenuEntryCount;
        return {true, {}};
    case pvrkey::RingDown:
        menuIndex_ = (menuIndex_ + 1) % kMenuEntryCount;
        return {true, {}};
    case pvrkey::Ok:
        if (menuIndex_ == MenuRenameChannel) {
            enteredText_ = ChannelName(channel_);
            screen_ = OsdScreen::TextEntry;
            return {true, {NOTICE_DirectModeOn}};
        }
        ShowMenuEntryInfo();
        return {true, {}};
    case pvrkey::Exit:
    case pvrkey::Menu:
        screen_ = OsdScreen::Viewing;
        return {true, {}};
    default:
        return {};
    }
}

OsdModel::Reaction OsdModel::TextEntryKey(quint32 key)
{
    switch (key) {
    case pvrkey::Ok:
        return CloseTextEntry(true, OsdScreen::Menu);
    case pvrkey::Exit:
        return CloseTextEntry(false, OsdScreen::Menu);
    case pvrkey::Menu:
        return CloseTextEntry(false, OsdScreen::Viewing);
    default:
        return {};
    }
}

OsdModel::Reaction OsdModel::EnterStandby()
{
    Reaction reaction{!standby_, {}};
    if (screen_ == OsdScreen::TextEntry)
        reaction.notices.append(NOTICE_DirectModeOff);
    standby_ = true;
    screen_ = OsdScreen::Viewing;
    pendingDigits_.clear();
    infoVisible_ = false;
    return reaction;
}

OsdModel::Reaction OsdModel::CloseTextEntry(bool save, OsdScreen next)
{
    const QString name = enteredText_.trimmed();
    if (save && !name.isEmpty())
        names_[channel_ - 1] = name;
    enteredText_.clear();
    screen_ = next;
    return {true, {NOTICE_DirectModeOff}};
}

void OsdModel::AddDigit(int digit)
{
    infoVisible_ = false;
    pendingDigits_.append(QChar(u'0' + digit));
    // Like a real receiver: commit as soon as no further digit could make a valid channel.
    if (pendingDigits_.size() >= 2 || pendingDigits_.toInt() * 10 > ChannelCount())
        CommitDigits();
}

void OsdModel::CommitDigits()
{
    const int number = pendingDigits_.toInt();
    pendingDigits_.clear();
    if (number >= 1 && number <= ChannelCount())
        channel_ = number;
}

void OsdModel::StepChannel(int delta)
{
    pendingDigits_.clear();
    infoVisible_ = false;
    channel_ = (channel_ - 1 + delta + ChannelCount()) % ChannelCount() + 1;
}

void OsdModel::ShowProgrammeInfo()
{
    infoVisible_ = true;
    infoTitle_ = QStringLiteral("%1  %2").arg(channel_).arg(ChannelName(channel_));
    infoLines_ = {ProgrammeTimes(channel_) + QStringLiteral("  ") + ProgrammeTitle(channel_),
                  QStringLiteral("Stereo  16:9  Subtitles"),
                  QStringLiteral("Next: ") + ProgrammeTitle(channel_ + 1)};
}

void OsdModel::ShowMenuEntryInfo()
{
    infoVisible_ = true;
    infoTitle_ = QString::fromUtf8(kMenuEntries[menuIndex_]);
    infoLines_ = {QString::fromUtf8(kMenuInfo[menuIndex_][0]),
                  QString::fromUtf8(kMenuInfo[menuIndex_][1])};
}
