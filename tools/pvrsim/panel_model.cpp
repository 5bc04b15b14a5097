/*
 * Keeps the state of a simulated front panel and draws it as a bitmap in which each lit element is
 * one bit. The setters, PressKey and Tick change the state; Frame only reads it and builds a new
 * picture from zero on each call. Characters become segment masks through panelfont, and every lit
 * bit is written through Light.
 */
#include "panel_model.h"

#include "panel_font.h"
#include "protocol/protocol.h"
#include "protocol/vfd_elements.h"

using namespace vfd;

namespace {

// Only ever sets a bit: lit == false leaves the frame as it is rather than clearing anything, so
// this relies on the frame starting out all zero. For bit 3 it ORs 0x08 into the element's byte.
void Light(QByteArray& frame, int elementIndex, bool lit = true)
{
    if (!lit)
        return;
    const VfdElement& e = Elements().at(elementIndex);
    frame[e.byte] = char(quint8(frame[e.byte]) | (1u << e.bit));
}

void Light(QByteArray& frame, const char* name, bool lit = true)
{
    Light(frame, FindElement(QLatin1String(name)), lit);
}

// The eight level dots of the disk-usage bar, in the order they fill.
int DiskDot(int level)
{
    // Relies on the dots standing one after another in the element table, with HDDDot as the
    // first, level 0.
    return FindElement(QStringLiteral("HDDDot")) + level;
}

} // namespace

// Cuts or pads to exactly eight characters, so Frame can index every cell unchecked: "ABC" gains
// five spaces.
QString PanelModel::TextCells(const QString& name)
{
    return name.left(kTextCells).leftJustified(kTextCells, QLatin1Char(' '));
}

// Gives four digits with leading zeros, so 9:05 becomes "0905". The time must be valid, as an
// invalid QTime formats to an empty string.
QString PanelModel::ClockCells(QTime time)
{
    return time.toString(QStringLiteral("HHmm"));
}

bool PanelModel::PressKey(quint32 code)
{
    // Release and held codes are dropped, so one press toggles mute or pause once.
    if (code & (kavelo::kKeyReleaseFlag | kavelo::kKeyHeldFlag))
        return false;
    const quint32 key = code & ~kavelo::kShiftClickFlag;
    if (standby)
        return false;
    const PanelPlayback before = playback;
    switch (key) {
    case pvrkey::kMute:
        muted = !muted;
        return true;
    case pvrkey::kPlay:
        playback = PanelPlayback::Playing;
        break;
    // Only a second press resumes; from any other state, Stopped included, this key leads to
    // Paused.
    case pvrkey::kPause:
        playback =
            playback == PanelPlayback::Paused ? PanelPlayback::Playing : PanelPlayback::Paused;
        break;
    case pvrkey::kStop:
        playback = PanelPlayback::Stopped;
        break;
    case pvrkey::kFastForward:
        playback = PanelPlayback::FastForward;
        break;
    case pvrkey::kRewind:
        playback = PanelPlayback::Rewind;
        break;
    default:
        return false;
    }
    // Play while already playing gives false, which spares the caller a redraw.
    return playback != before;
}

void PanelModel::Tick()
{
    colonLit = !colonLit;
    switch (playback) {
    case PanelPlayback::Playing:
        ringStep = (ringStep + 1) % 12;
        break;
    case PanelPlayback::FastForward:
        ringStep = (ringStep + 2) % 12;
        break;
    case PanelPlayback::Rewind:
        // Adding 10 modulo 12 is two steps back without a negative remainder: 1 becomes 11.
        ringStep = (ringStep + 10) % 12;
        break;
    default:
        break;
    }
}

QByteArray PanelModel::Frame() const
{
    QByteArray frame(kFrameSize, '\0');

    const QString cells = ClockCells(clock);
    for (int cell = 0; cell < kClockCells; ++cell) {
        const quint32 segments = panelfont::Segments14(cells.at(cell));
        for (int s = 0; s < k14SegCount; ++s)
            Light(frame, ClockSegmentIndex(cell, s), segments & (1u << s));
    }
    // Steady in standby, although Tick goes on toggling colonLit.
    Light(frame, "Colon", standby || colonLit);
    if (standby) {
        Light(frame, "Power");
        return frame;
    }

    const QString text = TextCells(channelName);
    for (int cell = 0; cell < kTextCells; ++cell) {
        const quint32 segments = panelfont::Segments17(text.at(cell));
        for (int s = 0; s < k17SegCount; ++s)
            Light(frame, TextSegmentIndex(cell, s), segments & (1u << s));
    }

    Light(frame, "TV");
    Light(frame, "Satellite");
    Light(frame, "Network");
    Light(frame, "REC", recording);
    Light(frame, "RecSlot1", recording);
    Light(frame, "Mute", muted);
    Light(frame, "Play", playback == PanelPlayback::Playing);
    Light(frame, "Pause", playback == PanelPlayback::Paused);
    Light(frame, "FFWD", playback == PanelPlayback::FastForward);
    Light(frame, "RWD", playback == PanelPlayback::Rewind);
    Light(frame, "TimeShift", playback == PanelPlayback::Paused);

    Light(frame, "HDD");
    Light(frame, "HDDBar");
    const int level = kDiskLevel + (recording ? 1 : 0);
    for (int dot = 0; dot < level; ++dot)
        Light(frame, DiskDot(dot));
    Light(frame, "HDDFull", level >= 8);

    if (playback != PanelPlayback::Stopped) {
        // Entry 12 lies past the wedges 0 to 11 and stays lit throughout. At ring step 11 the loop
        // lights wedges 11, 0 and 1. While paused the ring is shown but stands still.
        Light(frame, RingIndex(12));
        // Three neighbouring wedges lit, moving round with the ring step.
        for (int i = 0; i < 3; ++i)
            Light(frame, RingIndex((ringStep + i) % 12));
    }
    return frame;
}
