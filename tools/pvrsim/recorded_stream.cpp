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
        if (!model.PressKey(key).changed)
            continue;
        const QImage next = renderer.Render(model);
        stream += BlockEncoder::EncodeChanges(picture, next);
        picture = next;
    }
    return stream;
}

QList<quint32> SampleKeys()
{
    using namespace pvrkey;
    return {Digit0 + 1, Digit0 + 2, ChannelUp, ChannelDown, Info, Info,
            Record,     Menu,       RingDown,  RingDown,    Ok,   Exit,
            Menu,       Digit0 + 7, Record,    Power,       Power};
}
