/*
 * Runs the on-screen display as a small state machine driven by remote keys and typed characters.
 * PressKey strips the flags from a code, deals with standby, power and record itself, and hands
 * what is left to the handler of the current screen. TypeCharacter edits enteredText, which is
 * stored as the channel's name when the entry is closed with saving. Handlers answer with a
 * Reaction, and an empty one means that the input had no effect. Channel numbers start at 1, while
 * names and the tables are indexed from 0.
 */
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

// Matched to kMenuEntries by index, so both tables need the same order and length. Row 0 is never
// shown, because OK on that entry opens the text entry instead of an info box.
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
        names.append(QString::fromUtf8(name));
}

QString OsdModel::ChannelName(int number) const
{
    return number >= 1 && number <= ChannelCount() ? names[number - 1] : QString();
}

// The titles repeat every 12 channels, so channel 13 has the title of channel 1. Adding 12 keeps
// the index from going negative for number 0. Both literals must match the length of kProgrammes.
QString OsdModel::ProgrammeTitle(int number) const
{
    return QString::fromUtf8(kProgrammes[(number - 1 + 12) % 12]);
}

QString OsdModel::ProgrammeTimes(int number) const
{
    // Every channel starts its programme on the hour or the half hour before the clock.
    const QTime start(clock.hour(), clock.minute() < 30 ? 0 : 30);
    // The length depends on the channel: 60 minutes for channel 1, 75 for 2, 90 for 3 and 45 for
    // 4. At 20:15 channel 1 shows 20:00 - 21:00. QTime wraps at midnight, so 23:30 plus 90 minutes
    // gives 01:00.
    const QTime end = start.addSecs(60 * (45 + 15 * (number % 4)));
    return QStringLiteral("%1 - %2").arg(start.toString(QStringLiteral("HH:mm")),
                                         end.toString(QStringLiteral("HH:mm")));
}

int OsdModel::ProgrammeProgress(int number) const
{
    // Must stay the same formula as in ProgrammeTimes, or the bar and the printed times disagree.
    // At 20:15 channel 1 is 15 minutes into 60, which gives 25 percent.
    const int length = 45 + 15 * (number % 4);
    return qMin(100, (clock.minute() % 30) * 100 / length);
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
    // With the flags gone, a held or shift-clicked key compares equal to the plain constant. The
    // switch-off code has to be tested before this, since it is told apart by its flags.
    const quint32 key = code & ~(kKeyHeldFlag | kShiftClickFlag);
    const bool toggle = key == pvrkey::kPower || key == pvrkey::kRecord || key == pvrkey::kMenu ||
                        key == pvrkey::kInfo;
    // Without this, holding one of these keys would flip its state back and forth with each
    // repeat. Other keys, such as channel up, do act on repeats.
    if (repeat && toggle)
        return {};

    // Only power gets through in standby. The press that wakes the PVR does nothing else, and the
    // screen is already Viewing because EnterStandby set it.
    if (standby) {
        if (key != pvrkey::kPower)
            return {};
        standby = false;
        return {true, {}};
    }
    if (key == pvrkey::kPower) {
        // A plain power press is refused during a recording and only raises the notice. The
        // switch-off command above returns earlier and so passes this check by.
        if (recording)
            return {false, {NOTICE_RecordingActive}};
        return EnterStandby();
    }
    // Handled ahead of the screen switch, so recording can be toggled from the menu and the text
    // entry too.
    if (key == pvrkey::kRecord) {
        recording = !recording;
        return {true, {}};
    }
    switch (screen) {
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
    if (standby || screen != OsdScreen::TextEntry)
        return {};
    // These three codes lie below 0x20, so they must be handled before the range check. That also
    // lets Backspace work when the name has reached its full length.
    switch (code) {
    case directkey::kBackspace:
        if (enteredText.isEmpty())
            return {};
        enteredText.chop(1);
        return {true, {}};
    case directkey::kEnter:
        return CloseTextEntry(true, OsdScreen::Menu);
    case directkey::kEscape:
        return CloseTextEntry(false, OsdScreen::Menu);
    default:
        break;
    }
    // Control codes are refused, and so are codes above 0xFFFF, which do not fit into one
    // char16_t. A surrogate is refused below because it is only half of a character.
    if (code < 0x20 || code > 0xFFFF || enteredText.size() >= kMaxNameLength)
        return {};
    const QChar c{char16_t(code)};
    if (!c.isPrint() || c.isSurrogate())
        return {};
    enteredText.append(c);
    return {true, {}};
}

bool OsdModel::SetClock(QTime time)
{
    // Seconds are dropped, so 20:15:10 followed by 20:15:40 counts as no change.
    const QTime minute(time.hour(), time.minute());
    if (minute == clock)
        return false;
    clock = minute;
    return true;
}

void OsdModel::Reset()
{
    standby = false;
    recording = false;
    screen = OsdScreen::Viewing;
    pendingDigits.clear();
    menuIndex = 0;
    // infoTitle and infoLines can keep old text, since both functions that show the box refill
    // them.
    infoVisible = false;
    enteredText.clear();
}

OsdModel::Reaction OsdModel::ViewingKey(quint32 key)
{
    if (key >= pvrkey::kDigit0 && key <= pvrkey::kDigit0 + 9) {
        AddDigit(int(key - pvrkey::kDigit0));
        return {true, {}};
    }
    switch (key) {
    case pvrkey::kChannelUp:
    case pvrkey::kRingUp:
        StepChannel(1);
        return {true, {}};
    case pvrkey::kChannelDown:
    case pvrkey::kRingDown:
        StepChannel(-1);
        return {true, {}};
    case pvrkey::kMenu:
        pendingDigits.clear();
        infoVisible = false;
        menuIndex = 0;
        screen = OsdScreen::Menu;
        return {true, {}};
    case pvrkey::kOk:
        if (pendingDigits.isEmpty())
            return {};
        CommitDigits();
        return {true, {}};
    case pvrkey::kExit:
        // One press closes one thing. After the digit 1 and then INFO both are on screen: the
        // first EXIT drops the digit, the second closes the box.
        if (!pendingDigits.isEmpty())
            pendingDigits.clear();
        else if (infoVisible)
            infoVisible = false;
        else
            return {};
        return {true, {}};
    case pvrkey::kInfo:
        if (infoVisible)
            infoVisible = false;
        else
            ShowProgrammeInfo();
        return {true, {}};
    default:
        return {};
    }
}

OsdModel::Reaction OsdModel::MenuKey(quint32 key)
{
    if (infoVisible) {
        // The box opened from a menu entry takes the keys until it is closed.
        if (key != pvrkey::kExit && key != pvrkey::kOk && key != pvrkey::kMenu)
            return {};
        infoVisible = false;
        if (key == pvrkey::kMenu)
            screen = OsdScreen::Viewing;
        return {true, {}};
    }
    switch (key) {
    case pvrkey::kRingUp:
        // Adding the count less one steps back without a negative operand: from entry 0, (0 + 6 -
        // 1) % 6 gives 5, the last entry.
        menuIndex = (menuIndex + kMenuEntryCount - 1) % kMenuEntryCount;
        return {true, {}};
    case pvrkey::kRingDown:
        menuIndex = (menuIndex + 1) % kMenuEntryCount;
        return {true, {}};
    case pvrkey::kOk:
        if (menuIndex == kMenuRenameChannel) {
            // The field starts with the current name, ready for editing. The notice raised here is
            // answered by NOTICE_DirectModeOff in CloseTextEntry or EnterStandby.
            enteredText = ChannelName(channel);
            screen = OsdScreen::TextEntry;
            return {true, {NOTICE_DirectModeOn}};
        }
        ShowMenuEntryInfo();
        return {true, {}};
    case pvrkey::kExit:
    case pvrkey::kMenu:
        screen = OsdScreen::Viewing;
        return {true, {}};
    default:
        return {};
    }
}

OsdModel::Reaction OsdModel::TextEntryKey(quint32 key)
{
    switch (key) {
    case pvrkey::kOk:
        return CloseTextEntry(true, OsdScreen::Menu);
    case pvrkey::kExit:
        return CloseTextEntry(false, OsdScreen::Menu);
    case pvrkey::kMenu:
        return CloseTextEntry(false, OsdScreen::Viewing);
    default:
        return {};
    }
}

OsdModel::Reaction OsdModel::EnterStandby()
{
    // Both standby and screen are read before they are overwritten below; otherwise changed would
    // be false every time and the notice for an open text entry would be lost.
    Reaction reaction{!standby, {}};
    if (screen == OsdScreen::TextEntry)
        reaction.notices.append(NOTICE_DirectModeOff);
    standby = true;
    screen = OsdScreen::Viewing;
    pendingDigits.clear();
    infoVisible = false;
    return reaction;
}

OsdModel::Reaction OsdModel::CloseTextEntry(bool save, OsdScreen next)
{
    // A name of nothing but spaces trims to empty and leaves the old name in place, even when
    // saving.
    const QString name = enteredText.trimmed();
    if (save && !name.isEmpty())
        names[channel - 1] = name;
    enteredText.clear();
    screen = next;
    return {true, {NOTICE_DirectModeOff}};
}

void OsdModel::AddDigit(int digit)
{
    // With 20 channels, 1 and 2 wait for a second digit because 10 and 20 are valid, while 3
    // commits at once because 30 is too high. A leading 0 waits as well, so 0 then 5 selects
    // channel 5.
    infoVisible = false;
    pendingDigits.append(QChar(u'0' + digit));
    // Like a real receiver: commit as soon as no further digit could make a valid channel.
    if (pendingDigits.size() >= 2 || pendingDigits.toInt() * 10 > ChannelCount())
        CommitDigits();
}

void OsdModel::CommitDigits()
{
    const int number = pendingDigits.toInt();
    pendingDigits.clear();
    // A number out of range, such as 25, is discarded and the channel stays. This keeps channel a
    // valid index into names, on which CloseTextEntry relies.
    if (number >= 1 && number <= ChannelCount())
        channel = number;
}

void OsdModel::StepChannel(int delta)
{
    pendingDigits.clear();
    infoVisible = false;
    // Wraps at both ends: with 20 channels, down from 1 gives (0 - 1 + 20) % 20 + 1 = 20, and up
    // from 20 gives 1.
    channel = (channel - 1 + delta + ChannelCount()) % ChannelCount() + 1;
}

void OsdModel::ShowProgrammeInfo()
{
    infoVisible = true;
    infoTitle = QStringLiteral("%1  %2").arg(channel).arg(ChannelName(channel));
    // The text is fixed when the box opens, so a later SetClock does not alter it. On channel 20
    // the next title is asked for number 21, which ProgrammeTitle wraps into its table.
    infoLines = {ProgrammeTimes(channel) + QStringLiteral("  ") + ProgrammeTitle(channel),
                 QStringLiteral("Stereo  16:9  Subtitles"),
                 QStringLiteral("Next: ") + ProgrammeTitle(channel + 1)};
}

void OsdModel::ShowMenuEntryInfo()
{
    infoVisible = true;
    infoTitle = QString::fromUtf8(kMenuEntries[menuIndex]);
    infoLines = {QString::fromUtf8(kMenuInfo[menuIndex][0]),
                 QString::fromUtf8(kMenuInfo[menuIndex][1])};
}
