#pragma once

#include "platform/Result.h"

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QObject>

namespace comlink {

// One carrier to a controller: what the protocol needs of a serial cable, a modem call or a TCP connection.
// Bytes arrive through `received` from the event loop, so whoever waits for them must let the loop run.
class Link : public QObject {
    Q_OBJECT
public:
    enum class Kind { Serial, Modem, Tcp };
    using QObject::QObject;

    virtual Kind kind() const = 0;
    virtual platform::Status open() = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // False when the carrier is not open or the bytes could not be queued.
    virtual bool send(QByteArrayView bytes) = 0;

signals:
    void received(const QByteArray& bytes);
    // At most once per open, only after the open succeeded.
    void dropped(const platform::Error& why);
};

}  // namespace comlink
