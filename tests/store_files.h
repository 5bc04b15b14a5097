#pragma once

// Reading and writing the stores' files in tests: the profiles INI, the registry file and the
// other files a test puts in place or compares byte for byte.
#include "platform/registry_key.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <functional>
#include <string>

#include <gtest/gtest.h>

// The file's bytes; `missing` when it cannot be read.
inline QByteArray ReadFile(const QString& path, const QByteArray& missing = QByteArray())
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : missing;
}

// Replaces the file (making its folder) with exactly these bytes.
inline void WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The text as UTF-16LE with a byte-order mark, made here unit by unit and not by the code
// under test.
inline QByteArray Utf16LE(const QString& text)
{
    QByteArray bytes("\xFF\xFE");
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

// A UTF-16LE file with BOM as readable text, so that a failed comparison shows the lines.
inline std::string Wide(const QByteArray& bytes)
{
    if (!bytes.startsWith("\xFF\xFE") || bytes.size() % 2 != 0)
        return "<not UTF-16LE with BOM> " + bytes.toStdString();
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                              (bytes.size() - 2) / 2)
        .toStdString();
}

// The registry file as text (it is UTF-16LE with a byte-order mark); empty when missing.
inline QString RegistryText(const QString& path)
{
    const QByteArray bytes = ReadFile(path);
    if (bytes.size() < 2)
        return {};
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                              (bytes.size() - 2) / 2);
}

// Changes the programs' registry key in that file as `fill` says, written at once.
inline void WriteRegistryValues(const QString& registryFile,
                                const std::function<void(RegistryKey&)>& fill)
{
    RegistryKey key(QStringLiteral("Software\\Sorbel\\Kavelo"), registryFile);
    ASSERT_TRUE(key.Open());
    fill(key);
    ASSERT_TRUE(key.Close());
}
