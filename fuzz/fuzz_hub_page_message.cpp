// Feeds arbitrary bytes to the parser of the messages a page sends its hub, and checks that every
// input is either read whole, with fields in their bounds, or refused with a close code and a
// reason.
#include "hub/page_message.h"

#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const hub::PageMessageResult result = hub::ParsePageMessage(input);
    if (!result.ok) {
        Check(result.closeCode == 1008 || result.closeCode == 1009);
        Check(!result.error.isEmpty());
        Check(result.closeCode == 1009 || input.size() <= hub::kMaxPageMessageBytes);
        return 0;
    }
    Check(result.closeCode == 0);
    Check(input.size() <= hub::kMaxPageMessageBytes);
    const hub::PageMessage& m = result.message;
    switch (m.type) {
    case hub::PageMessage::Type::Press:
    case hub::PageMessage::Type::Release:
        Check(m.code != 0);
        break;
    case hub::PageMessage::Type::KeyDown:
    case hub::PageMessage::Type::KeyUp:
        Check(m.virtualKey != 0);
        Check(m.text.size() <= 4);
        Check((m.modifiers & ~(Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0);
        break;
    case hub::PageMessage::Type::Answer:
        Check(m.id >= 0);
        break;
    case hub::PageMessage::Type::Text:
    case hub::PageMessage::Type::Paste:
        break;
    }
    return 0;
}
