#include "simulator.h"

#include "kavelo_server.h"
#include "remote_keys.h"

#include <QTime>

Simulator::Simulator(const SimulatorOptions& options, QObject* parent)
    : QObject(parent), options_(options), kavelo_(std::make_unique<KaveloServer>(options.kavelo)),
      vfd_(std::make_unique<VfdServer>(options.vfd, kavelo_.get()))
{
    connect(&clockTimer_, &QTimer::timeout, this, &Simulator::UpdateClock);
    if (options.tfirEnabled) {
        tfir_ = std::make_unique<TfirServer>(options.tfir);
        connect(tfir_.get(), &TfirServer::PoweredOn, this, [this] { SetPower(true); });
        connect(tfir_.get(), &TfirServer::IrCode, this, &Simulator::OnIrCode);
        // The TFIR pings the PVR: in standby it does not answer.
        connect(kavelo_.get(), &KaveloServer::PictureChanged, this,
                [this] { tfir_->SetPvrOn(poweredOn_ && !kavelo_->Model().Standby()); });
    }
}

Simulator::~Simulator() = default;

bool Simulator::Start(QString* error)
{
    if (!kavelo_->Listen(error) || !vfd_->Listen(error))
        return false;
    if (tfir_ && !tfir_->Listen(error))
        return false;
    // The ports are taken (and known) either way; without power nobody is let in.
    if (options_.poweredOff)
        SetPower(false);
    if (options_.followWallClock) {
        UpdateClock();
        clockTimer_.start(1000);
    }
    return true;
}

QStringList Simulator::ListeningLines() const
{
    QStringList lines = {QStringLiteral("kavelo 127.0.0.1:%1").arg(kavelo_->Port()),
                         QStringLiteral("vfd 127.0.0.1:%1").arg(vfd_->Port())};
    if (tfir_)
        lines << QStringLiteral("tfir %1:%2").arg(tfir_->Address()).arg(tfir_->Port());
    return lines;
}

void Simulator::SetPower(bool on)
{
    poweredOn_ = on;
    if (on) {
        kavelo_->PowerOn();
        vfd_->PowerOn();
        // Woken from standby as well, when that is where the PVR was.
        if (kavelo_->Model().Standby())
            kavelo_->PressKey(pvrkey::Power);
    } else {
        kavelo_->PowerOff();
        vfd_->PowerOff();
    }
    if (tfir_)
        tfir_->SetPvrOn(on && !kavelo_->Model().Standby());
}

void Simulator::OnIrCode(quint16 code)
{
    // An infrared code is the remote key it belongs to; keys that share a code take the first.
    for (const remote::RemoteKey& key : remote::Keys()) {
        if (key.irCode == code) {
            if (poweredOn_)
                kavelo_->PressKey(key.codeTms);
            return;
        }
    }
}

void Simulator::UpdateClock()
{
    kavelo_->SetClock(QTime::currentTime());
}
