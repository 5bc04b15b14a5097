#pragma once

// A port on 127.0.0.1 that never answers a connect: a listening socket with a queue of one,
// filled by a connection of its own, so that the system drops the SYN of every further connect
// and that connect stays under way until its side gives up. Taking a queued connection makes
// room for one more.
#include "wait_until.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <arpa/inet.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

class SilentListener {
public:
    SilentListener()
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(fd, 0) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            Close(fd);
            return;
        }
        port = ntohs(address.sin_port);
    }
    ~SilentListener()
    {
        fillers.clear();
        for (int& connection : taken)
            Close(connection);
        Close(fd);
    }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    quint16 Port() const { return port; }

    // Connects until the queue is full: true once a connect stays unanswered for half a second
    // where the one before it went through.
    bool Fill()
    {
        for (int attempt = 0; attempt < 4 && fd >= 0; ++attempt) {
            auto probe = std::make_unique<QTcpSocket>();
            probe->connectToHost(QHostAddress::LocalHost, port);
            if (!WaitUntil([&] { return probe->state() == QAbstractSocket::ConnectedState; },
                           fillers.empty() ? 5000 : 500)) {
                probe->abort();
                return !fillers.empty();
            }
            fillers.push_back(std::move(probe));
        }
        return false;
    }

    // Takes the oldest connection of the queue; false when none came in time. The last one
    // taken can be closed.
    bool Take(int timeoutMs = 10000)
    {
        int connection = -1;
        WaitUntil(
            [&] {
                connection = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
                return connection >= 0;
            },
            timeoutMs);
        if (connection < 0)
            return false;
        taken.push_back(connection);
        return true;
    }
    void CloseLastTaken()
    {
        if (!taken.empty())
            Close(taken.back());
    }

private:
    static void Close(int& descriptor)
    {
        if (descriptor >= 0)
            ::close(descriptor);
        descriptor = -1;
    }

    int fd = -1;
    quint16 port = 0;
    std::vector<std::unique_ptr<QTcpSocket>> fillers;
    std::vector<int> taken;
};
