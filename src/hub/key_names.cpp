/*
 * Turns a key name or a hex code given as text into the numeric code of a remote key for one
 * remote model. The name list runs parallel to remote::Keys(), so a name's position is also its
 * key's index there. KeyCodeOf tries the text as a name first and as a "0x" code second, and
 * passes such a code through IsRemoteCode before returning it. Zero stands for "no code"
 * throughout.
 */
#include "hub/key_names.h"

#include "remote/remote_keys.h"

namespace hub {

const QStringList& KeyNames()
{
    // Index order of remote::Keys().
    static const QStringList names = {
        QStringLiteral("power"),       QStringLiteral("mute"),       QStringLiteral("1"),
        QStringLiteral("2"),           QStringLiteral("3"),          QStringLiteral("4"),
        QStringLiteral("5"),           QStringLiteral("6"),          QStringLiteral("7"),
        QStringLiteral("8"),           QStringLiteral("9"),          QStringLiteral("recall"),
        QStringLiteral("0"),           QStringLiteral("info"),       QStringLiteral("volume-up"),
        QStringLiteral("volume-down"), QStringLiteral("channel-up"), QStringLiteral("channel-down"),
        QStringLiteral("up"),          QStringLiteral("down"),       QStringLiteral("left"),
        QStringLiteral("right"),       QStringLiteral("ok"),         QStringLiteral("menu"),
        QStringLiteral("guide"),       QStringLiteral("list"),       QStringLiteral("exit"),
        QStringLiteral("red"),         QStringLiteral("green"),      QStringLiteral("yellow"),
        QStringLiteral("blue"),        QStringLiteral("option"),     QStringLiteral("subtitle"),
        QStringLiteral("teletext"),    QStringLiteral("audio"),      QStringLiteral("vf"),
        QStringLiteral("ar"),          QStringLiteral("sleep"),      QStringLiteral("tv-radio"),
        QStringLiteral("record"),      QStringLiteral("stop"),       QStringLiteral("sat"),
        QStringLiteral("m"),           QStringLiteral("rewind"),     QStringLiteral("pause"),
        QStringLiteral("play"),        QStringLiteral("forward"),    QStringLiteral("previous"),
        QStringLiteral("next"),        QStringLiteral("slow"),       QStringLiteral("jump"),
        QStringLiteral("fav"),         QStringLiteral("aux"),
    };
    // A change in the number of remote keys stops the build here, as the names must then follow,
    // each at its key's index: "recall" is 11, "red" is 27.
    static_assert(remote::kKeyCount == 53);
    return names;
}

int KeyIndexOfName(QStringView name)
{
    const QStringList& names = KeyNames();
    for (int i = 0; i < names.size(); ++i) {
        if (name.compare(names[i], Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool IsRemoteCode(quint32 code, int model)
{
    // Zero marks a key without a code, so it must not match a table entry that is zero.
    if (code == 0)
        return false;
    for (const remote::RemoteKey& key : remote::Keys()) {
        if (model >= 0 && model < remote::kModelCount) {
            if (remote::CodeOf(key, model) == code)
                return true;
        } else if (key.codeTms == code || key.codeTf7100 == code || key.codeSrp == code) {
            return true;
        }
    }
    return false;
}

quint32 KeyCodeOf(QStringView nameOrCode, int model)
{
    // Names go first, so "1" is the digit key, not a number.
    const int index = KeyIndexOfName(nameOrCode);
    if (index >= 0) {
        const remote::RemoteKey& key = remote::Keys()[size_t(index)];
        const quint32 code = remote::CodeOf(key, model);
        // A key with no code of its own on this model falls back to codeTms.
        return code ? code : key.codeTms;
    }
    // Ten characters are "0x" and eight hex digits, all that 32 bits can hold.
    if (!nameOrCode.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) || nameOrCode.size() > 10)
        return 0;
    bool ok = false;
    const quint32 code = nameOrCode.mid(2).toUInt(&ok, 16);
    return ok && IsRemoteCode(code, model) ? code : 0;
}

} // namespace hub
