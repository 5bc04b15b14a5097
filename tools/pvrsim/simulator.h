#pragma once

#include "kavelo_server_options.h"
#include "tfir_server.h"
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
    bool tfirEnabled = false;     // a TFIR in front of the PVR
    TfirServerOptions tfir;
    bool poweredOff = false; // starts without power: only the TFIR's power-on code wakes it
};

// The simulated PVR: owns its servers and starts them together. Each server that listens adds
// one "name 127.0.0.1:PORT" line to ListeningLines().
class Simulator : public QObject {
    Q_OBJECT
public:
    explicit Simulator(const SimulatorOptions& options_, QObject* parent = nullptr);
    ~Simulator() override;

    bool Start(QString* error);
    QStringList ListeningLines() const;

    KaveloServer& Kavelo() { return *kavelo; }
    VfdServer& Vfd() { return *vfd; }
    TfirServer* Tfir() { return tfir.get(); }
    bool PoweredOn() const { return poweredOn; }

private:
    void UpdateClock();
    void SetPower(bool on);
    void OnIrCode(quint16 code);

    SimulatorOptions options;
    std::unique_ptr<KaveloServer> kavelo;
    std::unique_ptr<VfdServer> vfd;
    std::unique_ptr<TfirServer> tfir;
    bool poweredOn = true;
    QTimer clockTimer;
};
