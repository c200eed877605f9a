#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>

class QSocketNotifier;

namespace peers {

// The far end of a simulated serial line: a pseudo-terminal whose slave device the program opens as its
// serial port, while the simulator reads and writes the master side from the event loop.
class Pty : public QObject {
    Q_OBJECT
public:
    explicit Pty(QObject* parent = nullptr);
    ~Pty() override;

    bool isValid() const { return m_master >= 0; }
    // The device the program opens ("/dev/pts/N").
    const QString& deviceName() const { return m_slaveName; }
    // Queues bytes for the program; what the terminal cannot take now goes out as the program reads.
    void send(const QByteArray& bytes);
    qsizetype pendingOut() const { return m_out.size(); }
    // The speed the program has set on its end of the line (a pseudo-terminal carries no bit timing, but keeps
    // the setting); 0 when it cannot be read.
    int lineBaud() const;
    // Closes the master side once every queued byte has gone out: the program sees the line drop, and the device
    // name stays gone (never another line's) while this object lives.
    void hangUp();

signals:
    void received(const QByteArray& bytes);

private:
    void readMaster();
    void writeMaster();
    void closeMaster();
    int m_master = -1;
    QByteArray m_out;
    bool m_hangUpPending = false;
    QSocketNotifier* m_writeNotifier = nullptr;
    int m_keepSlave = -1;  // keeps the line alive between the program's opens
    QString m_slaveName;
    QSocketNotifier* m_notifier = nullptr;
};

}  // namespace peers
