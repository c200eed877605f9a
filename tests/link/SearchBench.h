#pragma once

// The program's side of a link search: the protocol, the one serial port, COM1..COM9 mapped to devices that do
// not exist unless a test puts a simulated device on one, and everything the window would show recorded.
#include "link/ControllerProtocol.h"
#include "link/PortProbe.h"

#include "ControllerSim.h"
#include "TestServices.h"

#include <QtCore/QMap>
#include <QtCore/QStringList>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace linktest {

// Message texts stand in as their numbers, so a test reads which message was shown.
inline messages::MessageTable numberedMessages() {
    messages::MessageTable t;
    for (int n = 1; n <= 300; ++n) t.set(n, QStringLiteral("[%1]").arg(n));
    return t;
}

// The speed the program set on the line of a pseudo-terminal, in baud (0 when it cannot be read).
inline int lineSpeed(const QString& device) {
    const int fd = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return 0;
    termios t{};
    const bool ok = tcgetattr(fd, &t) == 0;
    ::close(fd);
    if (!ok) return 0;
    switch (cfgetospeed(&t)) {
    case B2400: return 2400;
    case B19200: return 19200;
    default: return -1;
    }
}

struct SearchBench {
    explicit SearchBench(double scale = 0.1) {
        services.clock.setScale(scale);
        for (const QString& name : comlink::searchPortNames())
            services.ports.set(name, QStringLiteral("/nonexistent/tty") + name);
        comlink::LinkSettings s;
        s.connectionString = QStringLiteral("TCP:192.168.001.010:1001");
        s.linkBaud = 17;
        s.modemPort = QStringLiteral("COM7");
        s.modemInitString = QStringLiteral("&D2");
        s.modemBaud = 17;
        protocol = std::make_unique<comlink::ControllerProtocol>(services.services, table, port, s);
        QObject::connect(protocol.get(), &comlink::ControllerProtocol::statusPanel,
                         [this](int n, const QString& t) { status[n] = t; });
    }
    // A simulated controller on the line that `com` names.
    peers::ControllerSim& controllerOn(const QString& com) {
        controllers.push_back(std::make_unique<peers::ControllerSim>(services.clock));
        services.ports.set(com, controllers.back()->deviceName());
        return *controllers.back();
    }
    template <class Search>
    void record(Search& search) {
        QObject::connect(&search, &Search::reportLine, [this](const QString& l) { report << l; });
        QObject::connect(&search, &Search::statusPanel, [this](int n, const QString& t) { status[n] = t; });
        QObject::connect(&search, &Search::portSelected, [this](const QString& p) { selected << p; });
    }
    comlink::LinkSettings& settings() { return protocol->settings(); }
    QByteArray log() const { return services.tmp.read(QStringLiteral("VIREO.LOG")); }

    support::TestServices services;
    messages::MessageTable table = numberedMessages();
    platform::SerialPort port{services.ports};
    std::unique_ptr<comlink::ControllerProtocol> protocol;
    std::vector<std::unique_ptr<peers::ControllerSim>> controllers;
    QStringList report;
    QStringList selected;
    QMap<int, QString> status;
};

}  // namespace linktest
