/*
 * Turns the parameter list into a CommandLine by comparing a lower-cased copy of each parameter
 * with the known switch prefixes.
 */
#include "platform/command_line.h"

namespace {

bool StartsWithSwitch(const QString& lowered, QLatin1StringView name)
{
    // Expects lowered text and a lower-case name. A parameter shorter than the name does not
    // match: left() then returns the whole parameter.
    return lowered.left(name.size()) == name;
}

} // namespace

QString LowerAsciiLetters(const QString& text)
{
    QString lowered = text;
    for (QChar& c : lowered)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    return lowered;
}

CommandLine CommandLine::Parse(const QStringList& parameters)
{
    static constexpr QLatin1StringView kNewInstance("/newinstance");
    static constexpr QLatin1StringView kProfile("/profile=");
    static constexpr QLatin1StringView kRemote("/remote=");
    static constexpr QLatin1StringView kAutoConnect("/autoconnect");

    CommandLine result;
    for (const QString& parameter : parameters) {
        const QString lowered = LowerAsciiLetters(parameter);
        if (StartsWithSwitch(lowered, kNewInstance))
            result.newInstance = true;
        if (StartsWithSwitch(lowered, kProfile))
            result.profileName = lowered.mid(kProfile.size());
        // The value is cut from the lowered copy: "/remote=Office" gives "office", and "/remote="
        // alone gives an empty name.
        if (StartsWithSwitch(lowered, kRemote))
            result.remoteName = lowered.mid(kRemote.size());
        if (StartsWithSwitch(lowered, kAutoConnect))
            result.autoConnect = true;
    }
    return result;
}
