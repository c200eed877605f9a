/*
 * Owns a group of fake modules, renders their connection numbers as a site list and runs the event
 * loop until a condition on them holds. Links count from 1 while the vector counts from 0, so link
 * k is element k - 1.
 */
#include "FakeLanModules.h"

#include <QtCore/QList>

#include <algorithm>

namespace peers {

FakeLanModules::FakeLanModules(const platform::Clock& clock, int count, QObject* parent)
    : QObject(parent), m_clock(clock) {
    // A count of 0 still makes one module and 12 makes nine. Each is a Qt child of this object,
    // which deletes it.
    for (int k = 0; k < std::clamp(count, 1, kMaxLinks); ++k) m_modules.push_back(new FakeLanModule(clock, this));
}

FakeLanModule& FakeLanModules::module(int link) { return *m_modules.at(static_cast<size_t>(link - 1)); }

QStringList FakeLanModules::numbers() const {
    QStringList n;
    for (const FakeLanModule* m : m_modules) n << m->connectionNumber();
    return n;
}

QByteArray FakeLanModules::connectionList() const {
    QList<QByteArray> lines;
    for (size_t k = 0; k < m_modules.size(); ++k)
        lines.append(connectionListLine(QStringLiteral("LAN %1").arg(k + 1), m_modules[k]->connectionNumber()));
    // Byte order equals link order only while link numbers have one digit: "LAN 10" would sort
    // before "LAN 2".
    std::sort(lines.begin(), lines.end());
    QByteArray all;
    for (const QByteArray& line : lines) all += line;
    return all;
}

QByteArray FakeLanModules::connectionListLine(const QString& description, const QString& number) {
    return description.trimmed().leftJustified(30).toLatin1() + number.trimmed().leftJustified(30).toLatin1() +
           "\r\n";
}

bool FakeLanModules::waitFor(const std::function<bool()>& done, int ms) {
    if (done()) return true;
    platform::WaitLoop loop(m_clock);
    QList<QMetaObject::Connection> links;
    for (FakeLanModule* m : m_modules)
        links.append(connect(m, &FakeLanModule::changed, this, [&] {
            if (done()) loop.quit();
        }));
    loop.run(ms);
    // The handlers capture `done` and `loop` by reference, so they must not outlive this call.
    for (const auto& c : links) disconnect(c);
    return done();
}

}  // namespace peers
