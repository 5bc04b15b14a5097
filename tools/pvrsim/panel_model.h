#pragma once

#include <QByteArray>
#include <QString>
#include <QTime>

// Front-panel keys the simulated PVR reacts to (0x10000 + the PVR's key number).
namespace pvrkey {
constexpr quint32 kMute = 0x1000C;
constexpr quint32 kPause = 0x1001A;
constexpr quint32 kRewind = 0x10038;
constexpr quint32 kPlay = 0x10039;
constexpr quint32 kFastForward = 0x1003A;
constexpr quint32 kStop = 0x1003C;
} // namespace pvrkey

enum class PanelPlayback { Stopped, Playing, Paused, FastForward, Rewind };

// What the simulated PVR's front panel shows, as 48-byte display frames: the time on the four
// clock cells with a blinking colon, the channel name on the eight text cells, REC and the first
// record slot while recording, the playback symbols and a turning ring during playback, mute,
// and the disk-usage bar. In standby only the clock and the power symbol are lit.
class PanelModel {
public:
    static constexpr int kTextCells = 8;
    static constexpr int kDiskLevel = 5; // of 8 dots; one more while recording

    // The state the PVR itself owns.
    void SetClock(QTime time) { clock = QTime(time.hour(), time.minute()); }
    void SetStandby(bool on) { standby = on; }
    void SetChannelName(const QString& name) { channelName = name; }
    void SetRecording(bool on) { recording = on; }

    // A remote key (MSG_Key code with its flags); true when the panel changed.
    bool PressKey(quint32 code);
    // Half a second passes: the colon blinks and, during playback, the ring turns.
    void Tick();

    QByteArray Frame() const;

    PanelPlayback Playback() const { return playback; }
    bool Muted() const { return muted; }
    bool ColonLit() const { return colonLit; }
    int RingStep() const { return ringStep; }
    // The channel name as the eight text cells show it.
    static QString TextCells(const QString& name);
    // The time as the four clock cells show it.
    static QString ClockCells(QTime time);

private:
    QTime clock{20, 15};
    bool standby = false;
    QString channelName;
    bool recording = false;
    PanelPlayback playback = PanelPlayback::Stopped;
    bool muted = false;
    bool colonLit = true;
    int ringStep = 0;
};
