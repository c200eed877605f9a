#include "Pty.h"

#include <QtCore/QSocketNotifier>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace peers {

namespace {

int baudOf(speed_t s) {
    switch (s) {
    case B300: return 300;
    case B600: return 600;
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    default: return 0;
    }
}

}  // namespace

Pty::Pty(QObject* parent) : QObject(parent) {
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_master < 0) return;
    if (grantpt(m_master) != 0 || unlockpt(m_master) != 0) {
        ::close(m_master);
        m_master = -1;
        return;
    }
    m_slaveName = QString::fromLocal8Bit(ptsname(m_master));
    // Raw mode on the slave, so no byte is changed on the way.
    m_keepSlave = ::open(ptsname(m_master), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_keepSlave >= 0) {
        termios t{};
        if (tcgetattr(m_keepSlave, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(m_keepSlave, TCSANOW, &t);
        }
    }
    m_notifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &Pty::readMaster);
    m_writeNotifier = new QSocketNotifier(m_master, QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &Pty::writeMaster);
}

Pty::~Pty() {
    if (m_keepSlave >= 0) ::close(m_keepSlave);
    if (m_master >= 0) ::close(m_master);
}

int Pty::lineBaud() const {
    termios t{};
    if (m_keepSlave < 0 || ::tcgetattr(m_keepSlave, &t) != 0) return 0;
    return baudOf(::cfgetospeed(&t));
}

void Pty::readMaster() {
    QByteArray got;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n > 0) {
            got.append(buf, n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // EIO: no slave open at the moment; wait for the next open without spinning.
        if (n < 0 && errno == EIO && m_keepSlave < 0) m_notifier->setEnabled(false);
        break;
    }
    if (!got.isEmpty()) emit received(got);
}

void Pty::send(const QByteArray& bytes) {
    if (m_master < 0) return;
    m_out.append(bytes);
    writeMaster();
}

void Pty::writeMaster() {
    while (!m_out.isEmpty() && m_master >= 0) {
        const ssize_t n = ::write(m_master, m_out.constData(), m_out.size());
        if (n > 0) {
            m_out.remove(0, n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;  // the terminal is full: wait until it can take more
    }
    if (m_writeNotifier) m_writeNotifier->setEnabled(!m_out.isEmpty() && m_master >= 0);
    if (m_out.isEmpty() && m_hangUpPending) closeMaster();
}

void Pty::hangUp() {
    m_hangUpPending = true;
    if (m_out.isEmpty()) closeMaster();
}

void Pty::closeMaster() {
    m_hangUpPending = false;
    if (m_notifier) m_notifier->setEnabled(false);
    if (m_writeNotifier) m_writeNotifier->setEnabled(false);
    // Our slave handle stays open until the simulator goes: it keeps the line's number taken, so the device
    // vanishes for the program instead of being handed to the next pseudo-terminal made on the machine (another
    // test's simulator) that the program would reach when it opens the same name again.
    if (m_master >= 0) ::close(m_master);
    m_master = -1;
}

}  // namespace peers
