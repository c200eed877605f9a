#pragma once

#include <QtCore/QString>

namespace platform {

// The program's working folder: the current directory at start, where every data file lives.
// Data folders come from Windows installations, so a file is found whatever its letter case
// (VIREO.SAV and vireo.sav are one file); a file that does not exist yet gets the spelling its writer uses.
class WorkFolder {
public:
    explicit WorkFolder(QString root);
    static WorkFolder current();

    const QString& root() const { return m_root; }
    // The path of `name` (a plain name or a relative path with '/' or '\\'), matched without regard to case.
    QString find(const QString& name) const;
    bool exists(const QString& name) const;

    // The same lookup for any folder.
    static QString findIn(const QString& folder, const QString& name);

private:
    QString m_root;
};

}  // namespace platform
