#pragma once

#include "platform/WorkFolder.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

#include <map>

namespace support {

// A fresh working folder in the temp area, removed at the end of the test. The process's current directory
// moves into it (the program's working folder is the current directory) and back afterwards.
class TempWorkFolder {
public:
    // Who must reach the folder: the tests that run a second account need a place every account can get to, which
    // a private temporary folder (TMPDIR of mode 0700, as pam_tmpdir sets it) is not.
    enum class Reach { ThisAccount, EveryAccount };
    explicit TempWorkFolder(Reach reach = Reach::ThisAccount);
    ~TempWorkFolder();

    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.path() + QLatin1Char('/') + name; }
    const platform::WorkFolder& folder() const { return m_folder; }

    // Exact bytes in and out: the files are the contract.
    void write(const QString& name, const QByteArray& bytes) const;
    QByteArray read(const QString& name) const;
    bool exists(const QString& name) const;
    // Every file of the folder and its subfolders (path relative to the folder -> bytes), for comparing the whole
    // folder before and after an operation; names in `except` (relative, any letter case; one ending in "/" is a
    // folder) are left out.
    std::map<QString, QByteArray> snapshot(const QStringList& except = {}) const;
    // The same without the new versions a kill left beside their files ("<name>.~wvf-..."), which no reader takes.
    std::map<QString, QByteArray> settledSnapshot(const QStringList& except = {}) const;
    // The new versions ("<name>.~wvf-..."), the change journals with their kept copies ("wvfchange-...") and any
    // ".bak" or ".part" file that stand in the folder and its subfolders: after a start, none that a killed run left.
    QStringList leftCopies() const;
    // The files that differ from `before` (changed, made or gone), for a readable failure.
    QStringList changedSince(const std::map<QString, QByteArray>& before, const QStringList& except = {}) const;
    // Copies a fixture from tests/fixtures/<relative> into the folder under `name`.
    void copyFixture(const QString& relative, const QString& name) const;

private:
    static QString templateFor(Reach reach);
    QTemporaryDir m_dir;
    QString m_previous;
    platform::WorkFolder m_folder;
};

QString fixturePath(const QString& relative);

}  // namespace support
