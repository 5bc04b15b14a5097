#include "simulator.h"

#include "kavelo_server.h"
#include "remote/remote_keys.h"

#include <QTime>

Simulator::Simulator(const SimulatorOptions& options_, QObject* parent)
    : QObject(parent), options(options_), kavelo(std::make_unique<KaveloServer>(options_.kavelo)),
      vfd(std::make_unique<VfdServer>(options_.vfd, kavelo.get()))
{
    connect(&clockTimer, &QTimer::timeout, this, &Simulator::UpdateClock);
    if (options_.tfirEnabled) {
        tfir = std::make_unique<TfirServer>(options_.tfir);
        connect(tfir.get(), &TfirServer::PoweredOn, this, [this] { SetPower(true); });
        connect(tfir.get(), &TfirServer::IrCode, this, &Simulator::OnIrCode);
        // The TFIR pings the PVR: in standby it does not answer.
        connect(kavelo.get(), &KaveloServer::PictureChanged, this,
                [this] { tfir->SetPvrOn(poweredOn && !kavelo->Model().Standby()); });
    }
}

Simulator::~Simulator() = default;

bool Simulator::Start(QString* error)
{
    if (!kavelo->Listen(error) || !vfd->Listen(error))
        return false;
    if (tfir && !tfir->Listen(error))
        return false;
    // The ports are taken (and known) either way; without power nobody is let in.
    if (options.poweredOff)
        SetPower(false);
    if (options.followWallClock) {
        UpdateClock();
        clockTimer.start(1000);
    }
    return true;
}

QStringList Simulator::ListeningLines() const
{
    QStringList lines = {QStringLiteral("kavelo 127.0.0.1:%1").arg(kavelo->Port()),
                         QStringLiteral("vfd 127.0.0.1:%1").arg(vfd->Port())};
    if (tfir)
        lines << QStringLiteral("tfir %1:%2").arg(tfir->Address()).arg(tfir->Port());
    return lines;
}

void Simulator::SetPower(bool on)
{
    poweredOn = on;
    if (on) {
        kavelo->PowerOn();
        vfd->PowerOn();
        // Woken from standby as well, when that is where the PVR was.
        if (kavelo->Model().Standby())
            kavelo->PressKey(pvrkey::kPower);
    } else {
        kavelo->PowerOff();
        vfd->PowerOff();
    }
    if (tfir)
        tfir->SetPvrOn(on && !kavelo->Model().Standby());
}

void Simulator::OnIrCode(quint16 code)
{
    // An infrared code is the remote key it belongs to; keys that share a code take the first.
    for (const remote::RemoteKey& key : remote::Keys()) {
        if (key.irCode == code) {
            if (poweredOn)
                kavelo->PressKey(key.codeTms);
            return;
        }
    }
}

void Simulator::UpdateClock()
{
    kavelo->SetClock(QTime::currentTime());
}
