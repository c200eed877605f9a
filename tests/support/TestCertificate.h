#pragma once

#include "TempWorkFolder.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <optional>

namespace support {

// A certificate for 127.0.0.1 made for the test by the openssl command, with its key (PEM) and the file that holds
// the certificate (to trust it through SSL_CERT_FILE). Nothing when the command cannot make one here.
struct TestCertificate {
    QByteArray certificate;
    QByteArray key;
    QString certificateFile;

    static std::optional<TestCertificate> make(const TempWorkFolder& tmp, const QString& name);
};

}  // namespace support
