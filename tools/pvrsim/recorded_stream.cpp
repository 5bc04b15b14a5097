/*
 * Replays key presses on a display model and joins the encoded first picture and the later changes
 * into one byte stream.
 */
#include "recorded_stream.h"

#include "block_encoder.h"
#include "osd_model.h"
#include "osd_renderer.h"

QByteArray RecordStream(const QList<quint32>& keys)
{
    OsdModel model;
    const OsdRenderer renderer;
    QImage picture = renderer.Render(model);
    QByteArray stream = BlockEncoder::EncodeAll(picture);
    for (quint32 key : keys) {
        // A key that changes nothing adds no bytes.
        if (!model.PressKey(key).changed)
            continue;
        const QImage next = renderer.Render(model);
        stream += BlockEncoder::EncodeChanges(picture, next);
        // The next difference must start from the picture the receiver holds by now.
        picture = next;
    }
    return stream;
}

QList<quint32> SampleKeys()
{
    using namespace pvrkey;
    return {kDigit0 + 1, kDigit0 + 2, kChannelUp, kChannelDown, kInfo, kInfo,
            kRecord,     kMenu,       kRingDown,  kRingDown,    kOk,   kExit,
            kMenu,       kDigit0 + 7, kRecord,    kPower,       kPower};
}
