#include "simulator.h"

#include "kavelo_server.h"

#include <QTime>

Simulator::Simulator(const SimulatorOptions& options, QObject* parent)
    : QObject(parent), options_(options), kavelo_(std::make_unique<KaveloServer>(options.kavelo)),
      vfd_(std::make_unique<VfdServer>(options.vfd, kavelo_.get()))
{
    connect(&clockTimer_, &QTimer::timeout, this, &Simulator::UpdateClock);
}

Simulator::~Simulator() = default;

bool Simulator::Start(QString* error)
{
    if (!kavelo_->Listen(error) || !vfd_->Listen(error))
        return false;
    if (options_.followWallClock) {
        UpdateClock();
        clockTimer_.start(1000);
    }
    return true;
}

QStringList Simulator::ListeningLines() const
{
    return {QStringLiteral("kavelo 127.0.0.1:%1").arg(kavelo_->Port()),
            QStringLiteral("vfd 127.0.0.1:%1").arg(vfd_->Port())};
}

void Simulator::UpdateClock()
{
    kavelo_->SetClock(QTime::currentTime());
}
