#include "platform/IniFile.h"

#include "platform/AtomicFile.h"
#include "platform/TextFile.h"

namespace platform {
namespace {

// A settings file may hold many lines and every key read looks through them, so a line is looked at through a view,
// never a copy of its own.
bool isHeader(const QString& line, QStringView* name = nullptr) {
    const QStringView t = QStringView(line).trimmed();
    if (!t.startsWith(QLatin1Char('['))) return false;
    const qsizetype close = t.indexOf(QLatin1Char(']'));
    if (close < 0) return false;
    if (name) *name = t.mid(1, close - 1).trimmed();
    return true;
}

bool keyOf(const QString& line, QStringView* key) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0) return false;
    if (QStringView(line).trimmed().startsWith(QLatin1Char(';'))) return false;
    *key = QStringView(line).left(eq).trimmed();
    return true;
}

QString unquote(QString v) {
    v = v.trimmed();
    if (v.size() >= 2 && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\'')) && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    return v;
}

}  // namespace

IniFile::IniFile(QString path) : m_path(std::move(path)) {}

Status IniFile::load() {
    m_lines.clear();
    m_readable = success();
    auto r = text::readLines(m_path, kLargestFile);
    if (!r.ok()) {
        if (r.error().fault == Fault::FileMissing) return success();
        m_readable = r.error();
        return r.error();
    }
    m_lines = r.value();
    return success();
}

Status IniFile::save() const {
    if (!m_readable.ok())
        return refusedRewrite(m_readable.error());
    AtomicFile out(m_path);
    for (const QString& l : m_lines) out.write(text::toDisk(l) + "\r\n");
    return out.commit();
}

int IniFile::findSection(const QString& section) const {
    QStringView name;
    const QStringView wanted = QStringView(section).trimmed();
    for (int i = 0; i < m_lines.size(); ++i)
        if (isHeader(m_lines[i], &name) && name.compare(wanted, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

int IniFile::sectionEnd(int header) const {
    for (int i = header + 1; i < m_lines.size(); ++i)
        if (isHeader(m_lines[i])) return i;
    return m_lines.size();
}

int IniFile::findKey(int header, const QString& key) const {
    if (header < 0) return -1;
    QStringView k;
    const QStringView wanted = QStringView(key).trimmed();
    // One pass to the section's end: the key's line, or the next header.
    for (int i = header + 1; i < m_lines.size() && !isHeader(m_lines[i]); ++i)
        if (keyOf(m_lines[i], &k) && k.compare(wanted, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

bool IniFile::hasSection(const QString& section) const { return findSection(section) >= 0; }

bool IniFile::hasKey(const QString& section, const QString& key) const { return findKey(findSection(section), key) >= 0; }

QString IniFile::readString(const QString& section, const QString& key, const QString& def) const {
    const int i = findKey(findSection(section), key);
    if (i < 0) return def;
    const QString& line = m_lines[i];
    return unquote(line.mid(line.indexOf(QLatin1Char('=')) + 1));
}

int IniFile::readInteger(const QString& section, const QString& key, int def) const {
    const QString v = readString(section, key);
    if (v.isEmpty()) return def;
    bool ok = false;
    int n = 0;
    if (v.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) n = v.mid(2).toInt(&ok, 16);
    else n = v.toInt(&ok, 10);
    return ok ? n : def;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value) {
    int header = findSection(section);
    if (header < 0) {
        m_lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
        m_lines.append(key + QLatin1Char('=') + value);
        return;
    }
    const int i = findKey(header, key);
    if (i >= 0) {
        QStringView existing;
        keyOf(m_lines[i], &existing);
        m_lines[i] = existing.toString() + QLatin1Char('=') + value;
        return;
    }
    // After the last non-blank line of the section, so blank separators stay between sections.
    int at = sectionEnd(header);
    while (at - 1 > header && QStringView(m_lines[at - 1]).trimmed().isEmpty()) --at;
    m_lines.insert(at, key + QLatin1Char('=') + value);
}

void IniFile::writeInteger(const QString& section, const QString& key, int value) {
    writeString(section, key, QString::number(value));
}

void IniFile::deleteKey(const QString& section, const QString& key) {
    const int i = findKey(findSection(section), key);
    if (i >= 0) m_lines.removeAt(i);
}

QStringList IniFile::sections() const {
    QStringList out;
    QStringView name;
    for (const QString& l : m_lines)
        if (isHeader(l, &name)) out.append(name.toString());
    return out;
}

QStringList IniFile::keys(const QString& section) const {
    QStringList out;
    const int header = findSection(section);
    if (header < 0) return out;
    const int end = sectionEnd(header);
    QStringView k;
    for (int i = header + 1; i < end; ++i)
        if (keyOf(m_lines[i], &k)) out.append(k.toString());
    return out;
}

KeyMerge mergeKey(const QString& mine, const QString& known, const std::optional<QString>& now, bool position) {
    if (!now) return {true, false};
    if (mine == known || mine == *now) return {false, false};
    if (*now == known) return {true, false};
    return {!position, true};
}

QString keyConflictText(const QString& file, const QString& key, bool position) {
    return file + QStringLiteral(": ") + key + QStringLiteral(" cambiato anche da un'altra postazione; ") +
           (position ? QStringLiteral("tenuto il valore dell'altra postazione") : QStringLiteral("scritto il valore di questa"));
}

}  // namespace platform
