/*
 * Resolves a name against a folder one path part at a time, giving each part that exists the
 * spelling it has on disk; nothing is cached, so each lookup reads the file system again.
 */
#include "platform/WorkFolder.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

namespace platform {

// Made absolute once, so a later change of the current directory does not move a relative root.
WorkFolder::WorkFolder(QString root) : m_root(QDir(root).absolutePath()) {}

WorkFolder WorkFolder::current() { return WorkFolder(QDir::currentPath()); }

QString WorkFolder::find(const QString& name) const { return findIn(m_root, name); }

bool WorkFolder::exists(const QString& name) const { return QFileInfo::exists(find(name)); }

QString WorkFolder::findIn(const QString& folder, const QString& name) {
    QString rel = name;
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (QDir::isAbsolutePath(rel)) return rel;
    QString dir = folder;
    const QStringList parts = rel.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const QString exact = dir + QLatin1Char('/') + part;
        // An exact spelling wins over one that differs only in case, and spares listing the
        // folder.
        if (part == QLatin1String(".") || part == QLatin1String("..") || QFileInfo::exists(exact)) {
            dir = exact;
            continue;
        }
        QString match;
        const QStringList entries = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& e : entries) {
            if (e.compare(part, Qt::CaseInsensitive) == 0) {
                match = e;
                break;
            }
        }
        // Without a match the caller's spelling stays: with only Data on disk, data\New.sav gives
        // Data/New.sav under the folder.
        dir += QLatin1Char('/') + (match.isEmpty() ? part : match);
    }
    return dir;
}

}  // namespace platform
