#include "TempWorkFolder.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <stdexcept>

namespace support {

TempWorkFolder::TempWorkFolder() : m_previous(QDir::currentPath()), m_folder(m_dir.path()) {
    if (!m_dir.isValid()) throw std::runtime_error("cannot create a temporary folder");
    QDir::setCurrent(m_dir.path());
}

TempWorkFolder::~TempWorkFolder() { QDir::setCurrent(m_previous); }

void TempWorkFolder::write(const QString& name, const QByteArray& bytes) const {
    const QString p = file(name);
    QDir().mkpath(QFileInfo(p).absolutePath());
    QFile f(p);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write fixture file");
}

QByteArray TempWorkFolder::read(const QString& name) const {
    QFile f(file(name));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

bool TempWorkFolder::exists(const QString& name) const { return QFileInfo::exists(file(name)); }

QString fixturePath(const QString& relative) {
    return QStringLiteral(WVF_FIXTURES_DIR) + QLatin1Char('/') + relative;
}

void TempWorkFolder::copyFixture(const QString& relative, const QString& name) const {
    QFile f(fixturePath(relative));
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("missing fixture");
    write(name, f.readAll());
}

}  // namespace support
