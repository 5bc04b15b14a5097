/*
 * Computes a CRC-32 one byte at a time from a 256-entry table, and uses it to turn a password into
 * its login hash.
 */
#include "protocol/crc32.h"

#include "platform/ansi_codepage.h"

Crc32Table Crc32BuildTable(quint32 polynomial)
{
    Crc32Table table{};
    for (quint32 i = 0; i < 256; ++i) {
        // The byte starts in the top eight bits; for 1, seven shifts bring the bit to the top and
        // the eighth leaves the polynomial itself.
        quint32 crc = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ polynomial : crc << 1;
        table[i] = crc;
    }
    return table;
}

quint32 Crc32Update(const Crc32Table& table, quint32 crc, const char* bytes, qsizetype length)
{
    for (qsizetype i = 0; i < length; ++i)
        crc = table[((crc >> 24) ^ static_cast<quint8>(bytes[i])) & 0xFF] ^ (crc << 8);
    return crc;
}

bool PasswordHash(const QString& password, quint32* hash, QString* error)
{
    if (password.isEmpty()) {
        *hash = 0;
        return true;
    }
    // The limit applies to the converted bytes, so conversion comes first; on failure *hash is
    // left untouched.
    const QByteArray bytes = ToAnsi(password);
    if (bytes.size() > kMaxPasswordBytes) {
        if (error)
            *error = QStringLiteral("The password is too long: at most %1 characters are allowed.")
                         .arg(kMaxPasswordBytes);
        return false;
    }
    static const Crc32Table table = Crc32BuildTable(0x04C11DB7);
    *hash = Crc32Update(table, 0xFFFFFFFF, bytes.constData(), bytes.size());
    return true;
}
