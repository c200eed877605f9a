#include "app/AutoStartEntry.h"

#include "platform/AtomicFile.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>

#include <filesystem>
#include <system_error>

namespace app {

namespace {

// A file name of the item's words: "WinVirfree VOL rx" -> "winvirfree-vol-rx.desktop".
QString fileNameOf(const QString& item) {
    QString name;
    for (const QChar c : item.toLower()) name += c.isLetterOrNumber() ? c : QLatin1Char('-');
    return name + QLatin1String(".desktop");
}

// An argument of Exec: quoted, with the characters that the quoting itself gives a meaning escaped.
QString execArgument(const QString& text) {
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    out += QLatin1Char('"');
    // The key's value is read with the desktop-entry escapes first: each backslash is written twice, and a
    // literal percent sign is written as "%%".
    out.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    out.replace(QLatin1Char('%'), QLatin1String("%%"));
    return out;
}

// A plain string value: line breaks and backslashes escaped.
QString plainValue(QString text) {
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    text.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    return text;
}

}  // namespace

AutoStartEntry::AutoStartEntry(QString itemName, QString program, QString workingFolder)
    : m_name(std::move(itemName)), m_program(std::move(program)), m_folder(std::move(workingFolder)) {}

QString AutoStartEntry::path() const {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + QLatin1String("/.config");
    return base + QLatin1String("/autostart/") + fileNameOf(m_name);
}

bool AutoStartEntry::isEnabled() const { return QFile::exists(path()); }

QByteArray AutoStartEntry::entryText() const {
    const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=") + plainValue(m_name) +
                         QStringLiteral("\nExec=") + execArgument(m_program) + QStringLiteral("\nPath=") +
                         plainValue(m_folder) + QStringLiteral("\nTerminal=false\n");
    return text.toUtf8();
}

platform::Status AutoStartEntry::setEnabled(bool on) const {
    const QString file = path();
    if (!on) {
        QFile entry(file);
        if (entry.exists() && !entry.remove())
            return platform::failure(platform::Fault::WriteFailed, file + QLatin1String(": ") + entry.errorString());
        return platform::success();
    }
    std::error_code made;
    std::filesystem::create_directories(QFile::encodeName(QFileInfo(file).absolutePath()).toStdString(), made);
    if (made)
        return platform::failure(platform::Fault::WriteFailed,
                                 file + QLatin1String(": ") + QString::fromStdString(made.message()));
    platform::AtomicFile out(file);
    out.write(entryText());
    return out.commit();
}

}  // namespace app
