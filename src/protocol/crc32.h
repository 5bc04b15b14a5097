#pragma once

#include <QString>
#include <array>

// CRC-32/MPEG-2: polynomial 0x04C11DB7, most significant bit first, no reflection, no final XOR.
using Crc32Table = std::array<quint32, 256>;

Crc32Table Crc32BuildTable(quint32 polynomial);
quint32 Crc32Update(const Crc32Table& table, quint32 crc, const char* bytes, qsizetype length);

// The longest password, in its 8-bit (Windows-1252) form, that the PVR side accepts.
constexpr int kMaxPasswordBytes = 50;

// The hash the login carries: CRC-32/MPEG-2 (start 0xFFFFFFFF) of the password's Windows-1252
// bytes; 0 for an empty password. False, with a message, for a password that is too long.
bool PasswordHash(const QString& password, quint32* hash, QString* error = nullptr);
