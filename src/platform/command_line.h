#pragma once

#include <QString>
#include <QStringList>

// The switches of the Kavelo command line. Each parameter is compared by its first characters
// with only the letters A to Z lower-cased, so "/NewInstance" and "/autoconnectnow" count too;
// values are the rest of the parameter, lower-cased the same way. Unknown parameters are ignored
// and a later value replaces an earlier one.
struct CommandLine {
    bool newInstance = false;
    bool autoConnect = false;
    QString profileName; // empty: select nothing
    QString remoteName;  // empty: select nothing

    static CommandLine Parse(const QStringList& parameters); // without the program's own path
};

// Lower-cases A to Z only; other letters (an umlaut, say) keep their case.
QString LowerAsciiLetters(const QString& text);
