/*
 * Parses one JSON message from a page into a PageMessage, or into a refusal that carries a
 * WebSocket close code and a reason. ParsePageMessage checks the size, then the JSON, then the
 * type, and each type's branch reads its own fields with the strict Read helpers. The first bad
 * field ends the parse through Refuse, so ok is set only after every check of the branch has
 * passed. Fields a type does not use are ignored.
 */
#include "hub/page_message.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <limits>

namespace hub {

namespace {

// Starts from a fresh result, so fields already read into the message do not reach the caller.
// 1008 is WebSocket's policy violation, 1009 its message too big.
PageMessageResult Refuse(const QString& error, int closeCode = 1008)
{
    PageMessageResult result;
    result.closeCode = closeCode;
    result.error = error;
    return result;
}

// A code as the page writes it: "0x" and up to eight hex digits, not zero.
bool ReadCode(const QJsonValue& value, quint32* code)
{
    if (!value.isString())
        return false;
    const QString text = value.toString();
    if (text.size() < 3 || text.size() > 10 || !text.startsWith(QLatin1String("0x")))
        return false;
    // Checked digit by digit because toUInt is more lenient: it would take a second prefix, as in
    // "0x0x1C", which stops here at the second x.
    for (qsizetype i = 2; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    }
    bool ok = false;
    *code = text.mid(2).toUInt(&ok, 16);
    // Eight digits at most cannot overflow 32 bits, so zero, as in "0x0", is what remains to be
    // refused.
    return ok && *code != 0;
}

// A whole number within the bounds; JSON gives doubles.
bool ReadInt(const QJsonValue& value, int low, int high, int* out)
{
    if (!value.isDouble())
        return false;
    const double d = value.toDouble();
    // Written as a negated range test so that NaN fails too. The range comes before the cast,
    // which is undefined for a double too big for qint64. 3.5 casts to 3, differs and is refused.
    if (!(d >= low && d <= high) || d != double(qint64(d)))
        return false;
    *out = int(d);
    return true;
}

// An absent flag is false; a present one must be a boolean.
bool ReadFlag(const QJsonObject& object, const char* name, bool* out)
{
    const QJsonValue value = object.value(QLatin1String(name));
    // A JSON null is not undefined, so "shift": null goes on to the boolean test and is refused.
    if (value.isUndefined()) {
        *out = false;
        return true;
    }
    if (!value.isBool())
        return false;
    *out = value.toBool();
    return true;
}

} // namespace

PageMessageResult ParsePageMessage(const QByteArray& utf8)
{
    // Checked before parsing, so an oversized message costs no JSON work. Exactly 65536 bytes
    // still pass.
    if (utf8.size() > kMaxPageMessageBytes)
        return Refuse(QStringLiteral("message over 64 KiB"), 1009);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(utf8, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return Refuse(QStringLiteral("not a JSON object"));
    const QJsonObject object = document.object();
    // A missing type, or one that is not a string, becomes an empty string and ends as an unknown
    // type.
    const QString type = object.value(QLatin1String("type")).toString();

    PageMessageResult result;
    PageMessage& m = result.message;
    if (type == QLatin1String("press") || type == QLatin1String("release")) {
        m.type =
            type == QLatin1String("press") ? PageMessage::Type::Press : PageMessage::Type::Release;
        if (!ReadCode(object.value(QLatin1String("code")), &m.code))
            return Refuse(QStringLiteral("bad key code"));
    } else if (type == QLatin1String("keydown") || type == QLatin1String("keyup")) {
        m.type = type == QLatin1String("keydown") ? PageMessage::Type::KeyDown
                                                  : PageMessage::Type::KeyUp;
        int vk = 0;
        if (!ReadInt(object.value(QLatin1String("vk")), 1, 255, &vk))
            return Refuse(QStringLiteral("bad virtual-key code"));
        // Loses nothing, as the value was held to 1 to 255 above.
        m.virtualKey = quint8(vk);
        bool shift = false;
        bool ctrl = false;
        bool alt = false;
        if (!ReadFlag(object, "shift", &shift) || !ReadFlag(object, "ctrl", &ctrl) ||
            !ReadFlag(object, "alt", &alt))
            return Refuse(QStringLiteral("bad modifier"));
        m.modifiers.setFlag(Qt::ShiftModifier, shift);
        m.modifiers.setFlag(Qt::ControlModifier, ctrl);
        m.modifiers.setFlag(Qt::AltModifier, alt);
        const QJsonValue text = object.value(QLatin1String("text"));
        if (!text.isUndefined()) {
            // One key gives a character or two (a surrogate pair), never a whole text.
            if (!text.isString() || text.toString().size() > 4)
                return Refuse(QStringLiteral("bad key text"));
            m.text = text.toString();
        }
    } else if (type == QLatin1String("text") || type == QLatin1String("paste")) {
        m.type = type == QLatin1String("text") ? PageMessage::Type::Text : PageMessage::Type::Paste;
        const QJsonValue text = object.value(QLatin1String("text"));
        if (!text.isString())
            return Refuse(QStringLiteral("bad text"));
        m.text = text.toString();
    } else if (type == QLatin1String("answer")) {
        m.type = PageMessage::Type::Answer;
        if (!ReadInt(object.value(QLatin1String("id")), 0, std::numeric_limits<int>::max(), &m.id))
            return Refuse(QStringLiteral("bad question id"));
        const QJsonValue yes = object.value(QLatin1String("yes"));
        if (!yes.isBool())
            return Refuse(QStringLiteral("bad answer"));
        m.yes = yes.toBool();
    } else {
        return Refuse(QStringLiteral("unknown message type"));
    }
    result.ok = true;
    return result;
}

} // namespace hub
