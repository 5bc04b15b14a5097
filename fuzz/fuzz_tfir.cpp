// Drives the AutoConnector with arbitrary TFIR datagrams (also replies that match the pending
// request), clock steps, probe results, failing sockets, close boxes and new runs, and checks
// after every step that the state machine is in a legal state.
#include "platform/tick_clock.h"
#include "protocol/tfir_protocol.h"
#include "tfir/auto_connector.h"

#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// The sockets, failing and answering as the input says. A failing bind or send reports itself
// at once, from inside the call, as the real socket does.
class FuzzNet : public AutoConnectorNet {
public:
    void OpenTfir(const QString&, quint16) override
    {
        open = true;
        if (bindFails)
            connector->NetworkError(98, QStringLiteral("Address already in use"));
    }
    void SendTfir(const QByteArray& datagram) override
    {
        Check(open);
        Check(datagram.size() == tfir::kStatusRequestLength ||
              datagram.size() == tfir::kIRCodeLength);
        if (sendFails)
            connector->NetworkError(101, QStringLiteral("Network is unreachable"));
    }
    void CloseTfir() override { open = false; }
    void StartProbe(const QString&, quint16) override { probe = nextProbe; }
    ProbeState Probe() const override { return probe; }
    QString ProbeStateName() const override { return QStringLiteral("wsConnecting"); }
    void CloseProbe() override { probe = ProbeState::Closed; }

    AutoConnector* connector = nullptr;
    bool open = false;
    bool bindFails = false;
    bool sendFails = false;
    ProbeState probe = ProbeState::Closed;
    ProbeState nextProbe = ProbeState::Closed;
};

void CheckLegal(const AutoConnector& c, bool started)
{
    const int state = int(c.State());
    Check(state >= int(AutoConnector::ConnectState::Init) &&
          state <= int(AutoConnector::ConnectState::Exit));
    const AutoConnector::Result result = c.ModalResult();
    // Once started, a run is either going on or has its result.
    if (started)
        Check(c.TimerOn() == (result == AutoConnector::Result::None));
    else
        Check(!c.TimerOn());
    if (result == AutoConnector::Result::OK || result == AutoConnector::Result::Cancel)
        Check(c.State() == AutoConnector::ConnectState::Exit);
    Check(c.AwaitedStatusSequence() >= -1 && c.AwaitedStatusSequence() <= 255);
    for (const AutoConnector::Line& line : c.Lines())
        Check(line.icon == AutoConnector::Icon::None || line.icon == AutoConnector::Icon::Tick ||
              line.icon == AutoConnector::Icon::Cross);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ManualTickClock clock(1000000);
    FuzzNet net;
    AutoConnector connector(clock, net);
    net.connector = &connector;
    ConnectionProfile profile;
    profile.tfirPingIp = QStringLiteral("127.0.0.1");
    profile.tfirPingMac = QStringLiteral("00:11:22:33:44:55");
    profile.tfirRetries = 3;
    profile.tfirTimeout = 1;
    profile.bootRetries = 2;
    profile.bootTimeout = 3;
    profile.kaveloTimeout = 2;

    bool started = false;
    size_t pos = 0;
    auto next = [&]() -> uint8_t { return pos < size ? data[pos++] : 0; };
    while (pos < size) {
        const uint8_t op = next();
        switch (op % 8) {
        case 0: { // a new run with another profile and other sockets
            const uint8_t how = next();
            profile.tfirInUse = how & 1;
            profile.tfirRemoteMode = quint8((how >> 1) % 7);
            profile.tfirPowerOnMode = quint8((how >> 4) % 7);
            profile.tfirPingMac = how & 0x80 ? QStringLiteral("00:11:22:33:44:zz")
                                             : QStringLiteral("00:11:22:33:44:55");
            connector.SetMultiInstance(how & 0x40);
            connector.Start(how == 0xFF ? nullptr : &profile);
            started = true;
            break;
        }
        case 1:
        case 2: // the window's timer
            clock.Advance(AutoConnector::kTickMs * (1 + op / 8 % 8));
            connector.Tick();
            break;
        case 3: { // any datagram
            const int length = next() % 24;
            QByteArray datagram;
            for (int i = 0; i < length; ++i)
                datagram.append(char(next()));
            if (net.open) // datagrams come only through the open socket
                connector.HandleTFIRData(datagram);
            break;
        }
        case 4: { // a reply to the pending request, on or off, perhaps with a tail
            QByteArray reply = QByteArray::fromHex("0200000000");
            reply[1] = char(connector.AwaitedStatusSequence() & 0xFF);
            const uint8_t how = next();
            reply[4] = char(how & 3);
            if (how & 4)
                reply.append(char(how));
            if (net.open)
                connector.HandleTFIRData(reply);
            break;
        }
        case 5: {
            const uint8_t how = next();
            net.bindFails = how & 1;
            net.sendFails = how & 2;
            net.nextProbe = AutoConnectorNet::ProbeState((how >> 2) % 3);
            if (how & 0x20)
                net.probe = net.nextProbe;
            break;
        }
        case 6:
            connector.NetworkError(next(), QStringLiteral("error"));
            break;
        case 7:
            connector.Close();
            break;
        }
        CheckLegal(connector, started);
    }
    return 0;
}
