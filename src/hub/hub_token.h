#pragma once

#include <QByteArrayView>
#include <QString>

// The hub's access token: 128 random bits as 32 lower-case hex digits, made at the first start
// and kept in a file only its owner may read, so that links given out keep working.
class HubToken {
public:
    static constexpr int kHexDigits = 32;

    // The file in the same config folder as the settings.
    static QString DefaultPath();

    explicit HubToken(const QString& path = DefaultPath());

    // Reads the token, or makes and writes a new one when the file is missing or malformed.
    // False when the file could not be written; *error says why.
    bool LoadOrCreate(QString* error = nullptr);
    // A new token in place of the old one: links with the old one stop working.
    bool Renew(QString* error = nullptr);

    QString Token() const { return token; }
    QString Path() const { return path; }
    // Why the file was replaced at the last load (never the text that was in it); empty when not.
    QString Notice() const { return notice; }

    // Whether two tokens are equal, in a time that depends only on their lengths.
    static bool SameToken(QByteArrayView a, QByteArrayView b);
    static bool WellFormed(const QString& text);

private:
    bool Write(const QString& newToken, QString* error);

    QString path;
    QString token;
    QString notice;
};
