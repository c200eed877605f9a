#pragma once

#include "FakeLanModule.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <vector>

namespace peers {

// Several LAN modules at once, one per receiver link (up to nine), and the site list that names them.
class FakeLanModules : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxLinks = 9;

    // `count` modules (clamped to 1-9), each on its own loopback port.
    FakeLanModules(const platform::Clock& clock, int count, QObject* parent = nullptr);

    int count() const { return static_cast<int>(m_modules.size()); }
    // Module of link k (1-based): the k-th "TCP:" row of the sorted site list.
    FakeLanModule& module(int link);

    // The modules' site-list numbers in link order: what the receiver takes from the "TCP:" rows.
    QStringList numbers() const;
    // impianti.txt for these modules: one row each, described "LAN 1".."LAN 9" so that the sorted list keeps
    // module k on row k.
    QByteArray connectionList() const;
    // One site-list line: description and number, each trimmed and padded with blanks to 30 characters, CR LF.
    static QByteArray connectionListLine(const QString& description, const QString& number);

    // Runs the event loop until `done` holds (checked at every change of any module) or `ms` of program time.
    bool waitFor(const std::function<bool()>& done, int ms);

private:
    const platform::Clock& m_clock;
    std::vector<FakeLanModule*> m_modules;
};

}  // namespace peers
