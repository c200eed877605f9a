#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QtGlobal>

namespace support {

// One environment variable of the test process set (or, with a null value, removed) for as long as it lives, then
// put back as it was: the proxy variables, SSL_CERT_FILE.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const QByteArray& value) : m_name(name), m_saved(qgetenv(name)) {
        if (value.isNull()) qunsetenv(name);
        else qputenv(name, value);
    }
    ~ScopedEnvironment() {
        if (m_saved.isNull()) qunsetenv(m_name);
        else qputenv(m_name, m_saved);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* m_name;
    QByteArray m_saved;
};

}  // namespace support
