/*
 * Turns the hub's command line into a HubOptions value and finds the connection profile it asks
 * for. Parse walks the parameters once, passes the listen address through ParseListen, and checks
 * at the end what concerns two options together. ChooseProfile then matches the wanted text
 * against a list such as LoadProfiles returns. A mistake comes back as nullopt with a text for the
 * user, and the error pointer may be null in Parse and ChooseProfile. Nothing here prints or
 * exits; that is left to the caller.
 */
#include "hub/hub_options.h"

#include "core/program_environment.h"
#include "profiles/profile_store.h"

// Splits at the last colon, so the colons inside an IPv6 address stay with the host: "[::1]:8413"
// gives "[::1]" and "8413".
std::optional<std::pair<QHostAddress, quint16>> HubOptions::ParseListen(const QString& text)
{
    const qsizetype colon = text.lastIndexOf(u':');
    // No colon gives -1 and ":8413" gives 0; both lack a host.
    if (colon <= 0)
        return std::nullopt;
    QString host = text.left(colon);
    const QString portText = text.mid(colon + 1);
    if (host.startsWith(u'[') != host.endsWith(u']'))
        return std::nullopt;
    const bool bracketed = host.startsWith(u'[');
    if (bracketed)
        host = host.mid(1, host.size() - 2);
    else if (host.contains(u':'))
        return std::nullopt; // an IPv6 address needs its brackets
    QHostAddress address;
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 && !bracketed)
        address = QHostAddress(QHostAddress::LocalHost);
    else if (!address.setAddress(host) ||
             (bracketed != (address.protocol() == QAbstractSocket::IPv6Protocol)))
        return std::nullopt;
    bool ok = false;
    const uint port = portText.toUInt(&ok, 10);
    // toUInt would accept a sign or leading blanks, so the first character must be a digit: "+80"
    // is refused. Port 0 passes.
    if (!ok || port > 65535 || portText.isEmpty() || !portText.at(0).isDigit())
        return std::nullopt;
    return std::make_pair(address, quint16(port));
}

// A later option overrides an earlier one of the same name. --help does not end the walk, so a
// mistake after it still fails.
std::optional<HubOptions> HubOptions::Parse(const QStringList& parameters, QString* error)
{
    HubOptions options;
    const auto fail = [&](const QString& text) {
        if (error)
            *error = QStringLiteral("kavelo-hub: ") + text;
        return std::nullopt;
    };
    for (qsizetype i = 0; i < parameters.size(); ++i) {
        QString name = parameters[i];
        QString value;
        bool hasValue = false;
        // Splits at the first '=', so a value may hold further ones: "--profile=a=b" gives the
        // value "a=b".
        if (const qsizetype equals = name.indexOf(u'=');
            name.startsWith(QLatin1String("--")) && equals > 0) {
            value = name.mid(equals + 1);
            name = name.left(equals);
            hasValue = true;
        }
        // A value after '=' counts even when it is empty. Otherwise the next parameter is used up
        // whatever it looks like, and i moves on so that the loop doesn't read it as an option.
        const auto takeValue = [&]() -> bool {
            if (hasValue)
                return true;
            if (i + 1 >= parameters.size())
                return false;
            value = parameters[++i];
            return true;
        };
        if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
            options.help = true;
        } else if (name == QLatin1String("--new-token")) {
            options.newToken = true;
        } else if (name == QLatin1String("--profile")) {
            // An empty name is refused because an empty profile stands for the first one in
            // ChooseProfile.
            if (!takeValue() || value.isEmpty())
                return fail(QStringLiteral("--profile needs a profile's name or number"));
            options.profile = value;
        } else if (name == QLatin1String("--listen")) {
            if (!takeValue())
                return fail(QStringLiteral("--listen needs HOST:PORT"));
            const auto listen = ParseListen(value);
            if (!listen)
                return fail(QStringLiteral("--listen %1 is not HOST:PORT (an IP address, IPv6 in "
                                           "brackets, and a port from 0 to 65535)")
                                .arg(value));
            options.address = listen->first;
            options.port = listen->second;
        } else if (name == QLatin1String("--tls-cert") || name == QLatin1String("--tls-key")) {
            if (!takeValue() || value.isEmpty())
                return fail(QStringLiteral("%1 needs a file").arg(name));
            (name == QLatin1String("--tls-cert") ? options.tlsCert : options.tlsKey) = value;
        } else {
            // takeValue has not run on this path, so parameters[i] is still the option as typed,
            // with any "=value".
            return fail(QStringLiteral("unknown option %1 (see --help)").arg(parameters[i]));
        }
    }
    // Checked after the loop, since the two options may come in either order.
    if (options.tlsCert.isEmpty() != options.tlsKey.isEmpty())
        return fail(QStringLiteral("--tls-cert and --tls-key go together"));
    return options;
}

QString HubOptions::Usage()
{
    return QStringLiteral(
        "Usage: kavelo-hub [options]\n"
        "Keeps one session with the PVR of a Kavelo connection profile and serves it to web "
        "browsers.\n\n"
        "  --profile NAME|N     the profile by name (exact, else ignoring case) or by its\n"
        "                       number in Kavelo's list, counted from 1; default: the first\n"
        "  --listen HOST:PORT   where to listen; default 127.0.0.1:8413, IPv6 as [::1]:8413\n"
        "  --tls-cert FILE      serve HTTPS and WSS with this certificate (PEM)...\n"
        "  --tls-key FILE       ...and this private key (PEM)\n"
        "  --new-token          make a new access token; links with the old one stop working\n"
        "  --help               this text\n");
}

std::optional<ConnectionProfile> HubOptions::ChooseProfile(const QList<ConnectionProfile>& profiles,
                                                           const QString& wanted, QString* error)
{
    const auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        return std::nullopt;
    };
    if (profiles.isEmpty())
        return fail(kNoProfileText);
    if (wanted.isEmpty())
        return profiles.first();
    // Two passes, so that an exact match late in the list wins over an earlier name that differs
    // in case.
    for (const ConnectionProfile& profile : profiles) {
        if (profile.profileName == wanted)
            return profile;
    }
    for (const ConnectionProfile& profile : profiles) {
        if (profile.profileName.compare(wanted, Qt::CaseInsensitive) == 0)
            return profile;
    }
    bool number = false;
    const int n = wanted.toInt(&number, 10);
    // Names were tried first, so a profile called "2" wins over the second in the list. The digit
    // test leaves "-1" or "+2" to the message about names; wanted is not empty here, so at(0) is
    // valid.
    if (number && wanted.at(0).isDigit()) {
        if (n >= 1 && n <= profiles.size())
            return profiles[n - 1];
        return fail(QStringLiteral("kavelo-hub: no connection profile number %1; there are %2")
                        .arg(wanted)
                        .arg(profiles.size()));
    }
    return fail(QStringLiteral("kavelo-hub: no connection profile named '%1'").arg(wanted));
}

// The list is returned whether or not loading reported an error, so a caller must look at the
// error text and not at the list's length.
QList<ConnectionProfile> HubOptions::LoadProfiles(const ProgramEnvironment& environment,
                                                  QString* error)
{
    ProfileStore store = environment.Profiles();
    store.LoadAllProfiles(error);
    return store.Profiles();
}
