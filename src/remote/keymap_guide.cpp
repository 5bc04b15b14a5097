/*
 * Turns key numbers, PVR key codes and the loaded maps into words for the user. A key number is a
 * position in remote::Keys(), and the lookups run in two directions. ToolTip starts from a key,
 * takes its code for the model and searches the maps for the keyboard keys that send it. Rows
 * starts from the maps and has RemoteKeyName find the remote key behind each code. Nothing is kept
 * between calls, so the text follows the maps passed in.
 */
#include "remote/keymap_guide.h"

#include "platform/virtual_keys.h"

#include <QDir>

using remote::RemoteModel;

// The cases are positions in the table of remote::Keys(), so a row added or moved there must be
// matched here. The digits come from the default branch: key 2 gives "1" and key 10 gives "9",
// while "0" is key 12. A number outside the table, such as -1, gives an empty string.
QString KeymapGuide::KeyLabel(int key, RemoteModel picture)
{
    const bool tf5000 = picture == RemoteModel::Tf5000;
    const bool srp = picture == RemoteModel::Srp2401Eco;
    switch (key) {
    case 0:
        return QStringLiteral("Power");
    case 1:
        return QStringLiteral("Mute");
    case 11:
        return QStringLiteral("Recall");
    case 12:
        return QStringLiteral("0");
    case 13:
        return QStringLiteral("Info (i)");
    case 14:
        return srp ? QStringLiteral("V+") : QStringLiteral("VOLUME +");
    case 15:
        return srp ? QStringLiteral("V\u2212") : QStringLiteral("VOLUME \u2212");
    case 16:
        return srp ? QStringLiteral("P+") : QStringLiteral("CHANNEL +");
    case 17:
        return srp ? QStringLiteral("P\u2212") : QStringLiteral("CHANNEL \u2212");
    case 18:
        return tf5000 ? QStringLiteral("P+ (up)") : QStringLiteral("Up");
    case 19:
        return tf5000 ? QStringLiteral("P\u2212 (down)") : QStringLiteral("Down");
    case 20:
        return tf5000 ? QStringLiteral("V\u2212 (left)") : QStringLiteral("Left");
    case 21:
        return tf5000 ? QStringLiteral("V+ (right)") : QStringLiteral("Right");
    case 22:
        return tf5000 ? QStringLiteral("OK") : QStringLiteral("OK LIST");
    case 23:
        return QStringLiteral("MENU");
    case 24:
        return srp ? QStringLiteral("EPG") : QStringLiteral("GUIDE");
    case 25:
        return QStringLiteral("List");
    case 26:
        return QStringLiteral("EXIT");
    case 27:
        return QStringLiteral("F1 (red)");
    case 28:
        return QStringLiteral("F2 (green)");
    case 29:
        return QStringLiteral("F3 (yellow)");
    case 30:
        return QStringLiteral("F4 (blue)");
    case 31:
        return srp ? QStringLiteral("APP") : QStringLiteral("Option");
    case 32:
        return QStringLiteral("Subtitles");
    case 33:
        return QStringLiteral("Teletext");
    case 34:
        return QStringLiteral("Audio");
    case 35:
        return QStringLiteral("VF");
    case 36:
        return tf5000 ? QStringLiteral("UHF") : QStringLiteral("AR");
    case 37:
        return QStringLiteral("Sleep timer");
    case 38:
        return QStringLiteral("TV/Radio");
    case 39:
        return QStringLiteral("Record");
    case 40:
        return QStringLiteral("Stop");
    case 41:
        return tf5000 ? QStringLiteral("Sat") : QStringLiteral("SAT");
    case 42:
        return srp ? QStringLiteral("*") : QStringLiteral("M");
    case 43:
        return QStringLiteral("Rewind");
    case 44:
        return QStringLiteral("Pause");
    case 45:
        return QStringLiteral("Play");
    case 46:
        return QStringLiteral("Fast forward");
    case 47:
        return QStringLiteral("Previous");
    case 48:
        return QStringLiteral("Next");
    case 49:
        return QStringLiteral("Slow");
    case 50:
        return QStringLiteral("Jump");
    case 51:
        return QStringLiteral("FAV");
    case 52:
        return srp ? QStringLiteral("AUX") : QStringLiteral("Antenna");
    default:
        // 2 to 10: the digits 1 to 9
        return key >= 2 && key <= 10 ? QString::number(key - 1) : QString();
    }
}

QList<KeymapGuide::Binding> KeymapGuide::KeysFor(const Keymaps& maps, quint32 code)
{
    QList<Binding> keys;
    // An unmapped entry holds 0, so a search for 0 would list every key without a mapping.
    if (code == 0)
        return keys;
    // The counter is an int because kSize is 256: a quint8 would wrap from 255 to 0 and the loop
    // would not end.
    for (int vk = 1; vk < Keymaps::kSize; ++vk) {
        if (maps.Code(quint8(vk), false) == code)
            keys.append({quint8(vk), false});
    }
    for (int vk = 1; vk < Keymaps::kSize; ++vk) {
        if (maps.Code(quint8(vk), true) == code && vk != VirtualKeys::kV)
            keys.append({quint8(vk), true});
    }
    return keys;
}

QString KeymapGuide::BindingName(const Binding& binding)
{
    const QString name = VirtualKeys::Name(binding.virtualKey);
    return binding.ctrl ? QStringLiteral("Ctrl+") + name : name;
}

QString KeymapGuide::ToolTip(const Keymaps& maps, int model, int key, bool directMode)
{
    if (key < 0 || key >= remote::kKeyCount)
        return QString();
    const QString label = KeyLabel(key, remote::PictureOf(model));
    // The code depends on the model, not on the picture: volume + is 10047 on the TMS but 1003F on
    // the TF7100HD, which shows the same picture. For an unknown model the code is 0 and the list
    // stays empty.
    const QList<Binding> keys = KeysFor(maps, remote::CodeOf(remote::Keys()[key], model));
    if (keys.isEmpty())
        return label + QStringLiteral(" - no keyboard key");
    QStringList names;
    bool plain = false;
    for (const Binding& b : keys) {
        names.append(BindingName(b));
        plain = plain || !b.ctrl;
    }
    QString text = label + QStringLiteral(" - keyboard: ") + names.join(QStringLiteral(", "));
    // The note is left out when the key can be reached with Ctrl combinations alone, since it
    // would apply to none of the names listed.
    if (directMode && plain)
        text += QStringLiteral("\n(Direct mode is on: keys without Ctrl type characters)");
    return text;
}

QString KeymapGuide::RemoteKeyName(quint32 code, int model)
{
    const RemoteModel picture = remote::PictureOf(model);
    // None has no column among the rectangles, so it must not reach the index below.
    if (picture != RemoteModel::None) {
        for (int key = 0; key < remote::kKeyCount; ++key) {
            const remote::RemoteKey& k = remote::Keys()[key];
            // Two keys can share a code, and the rectangle decides which of them the remote has.
            // Code 10022 is both key 42 and key 52: the TMS picture has key 42, giving "M", while
            // on the TF5000 that rectangle is empty and the search goes on to key 52, "Antenna".
            if (remote::CodeOf(k, model) == code && !k.rects[int(picture)].IsEmpty())
                return KeyLabel(key, picture);
        }
    }
    return QStringLiteral("code %1 (not on this remote)").arg(QString::number(code, 16).toUpper());
}

// The rows come in three blocks, plain keys, Ctrl and AltGr, each in the order of the virtual-key
// codes. Unmapped entries give no row.
QList<KeymapGuide::Row> KeymapGuide::Rows(const Keymaps& maps, int model, const QString& file)
{
    const QString shownFile = QDir::toNativeSeparators(file);
    QList<Row> rows;
    for (int vk = 1; vk < Keymaps::kSize; ++vk) {
        if (const quint32 code = maps.Code(quint8(vk), false))
            rows.append({BindingName({quint8(vk), false}), RemoteKeyName(code, model), shownFile});
    }
    for (int vk = 1; vk < Keymaps::kSize; ++vk) {
        // Unlike KeysFor, this keeps Ctrl+V, so that a line the user wrote in the file does not
        // vanish from the listing without an explanation.
        const quint32 code = maps.Code(quint8(vk), true);
        if (code == 0)
            continue;
        // The line is in the file, but the key always pastes.
        const QString remoteKey = vk == VirtualKeys::kV
                                      ? QStringLiteral("(not used: Ctrl+V pastes numbers)")
                                      : RemoteKeyName(code, model);
        rows.append({BindingName({quint8(vk), true}), remoteKey, shownFile});
    }
    for (int vk = 1; vk < Keymaps::kSize; ++vk) {
        // The stored byte is used directly as a Unicode code point, so E9 is shown as é.
        if (const quint8 character = maps.AltGrCharacter(quint8(vk))) {
            rows.append({QStringLiteral("AltGr+") + VirtualKeys::Name(quint8(vk)),
                         QStringLiteral("types \"%1\" in Direct mode").arg(QChar(character)),
                         shownFile});
        }
    }
    return rows;
}
