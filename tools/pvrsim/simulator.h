#pragma once

#include "kavelo_server_options.h"
#include "vfd_server.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <memory>

class KaveloServer;

struct SimulatorOptions {
    KaveloServerOptions kavelo;
    VfdServerOptions vfd;
    bool followWallClock = false; // the banner shows the local time instead of a fixed one
};

// The simulated PVR: owns its servers and starts them together. Each server that listens adds
// one "name 127.0.0.1:PORT" line to ListeningLines().
class Simulator : public QObject {
    Q_OBJECT
public:
    explicit Simulator(const SimulatorOptions& options, QObject* parent = nullptr);
    ~Simulator() override;

    bool Start(QString* error);
    QStringList ListeningLines() const;

    KaveloServer& Kavelo() { return *kavelo_; }
    VfdServer& Vfd() { return *vfd_; }

private:
    void UpdateClock();

    SimulatorOptions options_;
    std::unique_ptr<KaveloServer> kavelo_;
    std::unique_ptr<VfdServer> vfd_;
    QTimer clockTimer_;
};
