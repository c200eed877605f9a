#pragma once

#include "platform/WorkFolder.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

namespace support {

// A fresh working folder in the temp area, removed at the end of the test. The process's current directory
// moves into it (the program's working folder is the current directory) and back afterwards.
class TempWorkFolder {
public:
    TempWorkFolder();
    ~TempWorkFolder();

    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.path() + QLatin1Char('/') + name; }
    const platform::WorkFolder& folder() const { return m_folder; }

    // Exact bytes in and out: the files are the contract.
    void write(const QString& name, const QByteArray& bytes) const;
    QByteArray read(const QString& name) const;
    bool exists(const QString& name) const;
    // Copies a fixture from tests/fixtures/<relative> into the folder under `name`.
    void copyFixture(const QString& relative, const QString& name) const;

private:
    QTemporaryDir m_dir;
    QString m_previous;
    platform::WorkFolder m_folder;
};

QString fixturePath(const QString& relative);

}  // namespace support
