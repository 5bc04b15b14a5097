#pragma once

#include "profiles/connection_profile.h"

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

struct ProgramEnvironment;

// kavelo-hub's command line, and the profile it serves.
struct HubOptions {
    static constexpr quint16 kDefaultPort = 8413;
    static inline const QString kNoProfileText =
        QStringLiteral("kavelo-hub: no connection profile; create one in Kavelo");

    QString profile; // a name or a number; empty: the first profile
    QHostAddress address = QHostAddress(QHostAddress::LocalHost);
    quint16 port = kDefaultPort;
    QString tlsCert; // both or neither: HTTPS and WSS with them
    QString tlsKey;
    bool newToken = false;
    bool help = false;

    // The parameters without the program's path; nullopt with *error on a mistake.
    static std::optional<HubOptions> Parse(const QStringList& parameters, QString* error);
    static QString Usage();
    // "127.0.0.1:8413", "[::1]:8413"; nullopt when it is not an address and a port.
    static std::optional<std::pair<QHostAddress, quint16>> ParseListen(const QString& text);

    // The profile named by `wanted` among those Kavelo lists: a name (exactly, else ignoring
    // case), else a number counted from 1 in the order of Kavelo's list; empty: the first one.
    // nullopt with *error (the line to print; exit 1) when there is none.
    static std::optional<ConnectionProfile> ChooseProfile(const QList<ConnectionProfile>& profiles,
                                                          const QString& wanted, QString* error);
    // The profiles from the stores Kavelo reads, read only; *error on a faulty store (the
    // profiles before the fault are kept).
    static QList<ConnectionProfile> LoadProfiles(const ProgramEnvironment& environment,
                                                 QString* error);
};
