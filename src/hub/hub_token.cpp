/*
 * Keeps the hub's access token in a file that only its owner may read. LoadOrCreate takes the
 * stored token if it is well formed and private, and otherwise has Renew make one; Write replaces
 * the file and only then the token in memory. SameToken compares two tokens without stopping at
 * the first difference.
 */
#include "hub/hub_token.h"

#include "platform/registry_key.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <sys/stat.h>

QString HubToken::DefaultPath()
{
    return QFileInfo(RegistryKey::DefaultFilePath())
        .dir()
        .filePath(QStringLiteral("kavelo-hub.token"));
}

HubToken::HubToken(const QString& path_) : path(path_) {}

bool HubToken::WellFormed(const QString& text)
{
    if (text.size() != kHexDigits)
        return false;
    for (const QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

bool HubToken::LoadOrCreate(QString* error)
{
    notice.clear();
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        // The read is bounded, yet longer than a token, so the line end can be trimmed and an
        // overlong text still fails WellFormed.
        const QString text = QString::fromLatin1(file.read(4 * kHexDigits)).trimmed();
        // A token that others could read, or write, may be known to them: it is not the
        // owner's any more.
        struct stat info {};
        // Any permission bit for group or others counts: 0644 & 077 is 044, so shared; 0600 gives
        // 0.
        const bool shared = ::fstat(file.handle(), &info) == 0 && (info.st_mode & 077) != 0;
        file.close();
        if (WellFormed(text) && !shared) {
            token = text;
            return true;
        }
        notice = shared
                     ? QStringLiteral("the token file %1 could be read by others: a new token "
                                      "was made, and links with the old one stop working")
                           .arg(path)
                     : QStringLiteral("the token file %1 was malformed and was replaced").arg(path);
    }
    return Renew(error);
}

bool HubToken::Renew(QString* error)
{
    // Four words of 8 hex digits each make 32 digits. The zero padding keeps that length: 0x1f
    // becomes "0000001f".
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QString next;
    for (const quint32 word : words)
        next += QStringLiteral("%1").arg(word, 8, 16, QLatin1Char('0'));
    return Write(next, error);
}

bool HubToken::Write(const QString& newToken, QString* error)
{
    const auto fail = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("cannot write the token file %1: %2").arg(path, why);
        return false;
    };
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return fail(QStringLiteral("cannot create its folder"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    // Owner only before anything is written, so that no one else ever reads it.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return fail(file.errorString());
    file.write(newToken.toLatin1() + '\n');
    if (!file.commit())
        return fail(file.errorString());
    // Reached only after the commit, so a failure leaves both the old file and the old token in
    // use.
    token = newToken;
    return true;
}

bool HubToken::SameToken(QByteArrayView a, QByteArrayView b)
{
    // Every byte of the longer one is looked at, whatever the first difference.
    const qsizetype length = std::max(a.size(), b.size());
    // Starting from the sizes matters because the shorter side is padded with zeros: "ab" and "ab"
    // plus a zero byte differ only here, 2 ^ 3 = 1.
    unsigned difference = unsigned(a.size() ^ b.size());
    for (qsizetype i = 0; i < length; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        difference |= unsigned(x ^ y);
    }
    return difference == 0;
}
