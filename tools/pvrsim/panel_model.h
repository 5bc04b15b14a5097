#pragma once

#include <QByteArray>
#include <QString>
#include <QTime>

// Front-panel keys the simulated PVR reacts to (0x10000 + the PVR's key number).
namespace pvrkey {
constexpr quint32 Mute = 0x1000C;
constexpr quint32 Pause = 0x1001A;
constexpr quint32 Rewind = 0x10038;
constexpr quint32 Play = 0x10039;
constexpr quint32 FastForward = 0x1003A;
constexpr quint32 Stop = 0x1003C;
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
    void SetClock(QTime time) { clock_ = QTime(time.hour(), time.minute()); }
    void SetStandby(bool standby) { standby_ = standby; }
    void SetChannelName(const QString& name) { channelName_ = name; }
    void SetRecording(bool recording) { recording_ = recording; }

    // A remote key (MSG_Key code with its flags); true when the panel changed.
    bool PressKey(quint32 code);
    // Half a second passes: the colon blinks and, during playback, the ring turns.
    void Tick();

    QByteArray Frame() const;

    PanelPlayback Playback() const { return playback_; }
    bool Muted() const { return muted_; }
    bool ColonLit() const { return colonLit_; }
    int RingStep() const { return ringStep_; }
    // The channel name as the eight text cells show it.
    static QString TextCells(const QString& name);
    // The time as the four clock cells show it.
    static QString ClockCells(QTime time);

private:
    QTime clock_{20, 15};
    bool standby_ = false;
    QString channelName_;
    bool recording_ = false;
    PanelPlayback playback_ = PanelPlayback::Stopped;
    bool muted_ = false;
    bool colonLit_ = true;
    int ringStep_ = 0;
};
