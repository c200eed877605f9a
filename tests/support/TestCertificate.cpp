/*
 * Runs the openssl command to write a self-signed certificate and its unencrypted key into the
 * test's folder, then reads both files back into memory.
 */
#include "TestCertificate.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>

namespace support {

std::optional<TestCertificate> TestCertificate::make(const TempWorkFolder& tmp, const QString& name) {
    const QString cert = tmp.file(name + QStringLiteral(".crt"));
    const QString key = tmp.file(name + QStringLiteral(".key"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                   QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"), key,
                   QStringLiteral("-out"), cert});
    // A command that cannot start, runs past 20 seconds or ends with an error code gives nothing,
    // so the caller must test the result before using it.
    if (!openssl.waitForFinished(20000) || openssl.exitCode() != 0) return std::nullopt;
    QFile c(cert), k(key);
    if (!c.open(QIODevice::ReadOnly) || !k.open(QIODevice::ReadOnly)) return std::nullopt;
    return TestCertificate{c.readAll(), k.readAll(), cert};
}

}  // namespace support
