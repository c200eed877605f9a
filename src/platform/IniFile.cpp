#include "platform/IniFile.h"

#include "platform/AtomicFile.h"
#include "platform/TextFile.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace platform {
namespace {

// A line is looked at through a view, never a copy of its own: a settings file may hold many lines.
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

// What a line is to a reader: a section's header, a key of the section it stands in, or neither. A header is never
// a key, whatever it holds.
enum class Kind { Other, Header, Key };
Kind kindOf(const QString& line, QStringView* name) {
    if (isHeader(line, name)) return Kind::Header;
    if (keyOf(line, name)) return Kind::Key;
    return Kind::Other;
}

// The index's hash of a name: the same for names that match without regard to case. A name holding anything but
// ASCII hashes to kOther: it may match a name of ASCII letters (a Kelvin sign matches a k), so every such name of a
// section is compared at each read, and a read of such a name looks through the names one by one.
constexpr quint64 kOther = 0;
quint64 nameHash(QStringView name) {
    quint64 h = 14695981039346656037ULL;
    for (const QChar c : name) {
        char16_t u = c.unicode();
        if (u >= 0x80) return kOther;
        if (u >= u'A' && u <= u'Z') u = char16_t(u + (u'a' - u'A'));
        h = (h ^ u) * 1099511628211ULL;
    }
    return h == kOther ? 1 : h;
}

constexpr auto bySectionName = [](const auto& a, const auto& b) {
    return std::tie(a.hash, a.section) < std::tie(b.hash, b.section);
};
constexpr auto byKey = [](const auto& a, const auto& b) {
    return std::tie(a.section, a.hash, a.line) < std::tie(b.section, b.hash, b.line);
};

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
    if (r.ok()) m_lines = r.value();
    reindex();
    if (!r.ok()) {
        if (r.error().fault == Fault::FileMissing) return success();
        m_readable = r.error();
        return r.error();
    }
    return success();
}

void IniFile::setLines(QStringList lines) {
    m_lines = std::move(lines);
    reindex();
}

Status IniFile::save() const {
    if (!m_readable.ok())
        return refusedRewrite(m_readable.error());
    AtomicFile out(m_path);
    for (const QString& l : m_lines) out.write(text::toDisk(l) + "\r\n");
    return out.commit();
}

void IniFile::reindex() {
    // Lines are read through a const view, so lines still shared with the list they were read into are not copied.
    m_headers.clear();
    m_sectionNames.clear();
    m_keys.clear();
    QStringView name;
    for (int i = 0; i < m_lines.size(); ++i) {
        const Kind kind = kindOf(std::as_const(m_lines)[i], &name);
        if (kind == Kind::Header) {
            m_sectionNames.push_back({nameHash(name), int(m_headers.size()), i});
            m_headers.push_back(i);
        } else if (kind == Kind::Key && !m_headers.empty()) {  // a key before every header is in no section
            m_keys.push_back({nameHash(name), int(m_headers.size()) - 1, i});
        }
    }
    std::sort(m_sectionNames.begin(), m_sectionNames.end(), bySectionName);
    // Already in the order of their sections and lines.
    std::stable_sort(m_keys.begin(), m_keys.end(), byKey);
}

int IniFile::sectionOf(int line) const {
    return int(std::lower_bound(m_headers.begin(), m_headers.end(), line) - m_headers.begin()) - 1;
}

void IniFile::indexKey(int line, bool add) {
    QStringView name;
    if (kindOf(std::as_const(m_lines)[line], &name) != Kind::Key) return;
    const int section = sectionOf(line);
    if (section < 0) return;
    const Entry e{nameHash(name), section, line};
    const auto at = std::lower_bound(m_keys.begin(), m_keys.end(), e, byKey);
    if (add) m_keys.insert(at, e);
    else if (at != m_keys.end() && !byKey(e, *at)) m_keys.erase(at);
}

void IniFile::shiftLines(int from, int by) {
    for (int& h : m_headers)
        if (h >= from) h += by;
    for (Entry& e : m_sectionNames)
        if (e.line >= from) e.line += by;
    for (Entry& e : m_keys)
        if (e.line >= from) e.line += by;
}

void IniFile::insertLine(int at, const QString& text) {
    QStringView name;
    if (kindOf(text, &name) == Kind::Header) {
        const Entry e{nameHash(name), int(m_headers.size()), at};
        const bool atEnd = at == m_lines.size();
        m_lines.insert(at, text);
        // A section put in the middle moves the ordinal of every one after it: the index is made again.
        if (!atEnd) return reindex();
        m_headers.push_back(at);
        m_sectionNames.insert(std::upper_bound(m_sectionNames.begin(), m_sectionNames.end(), e, bySectionName), e);
        return;
    }
    m_lines.insert(at, text);
    shiftLines(at, 1);
    indexKey(at, true);
}

void IniFile::replaceLine(int line, const QString& text) {
    QStringView name;
    if (kindOf(std::as_const(m_lines)[line], &name) == Kind::Header || kindOf(text, &name) == Kind::Header) {
        m_lines[line] = text;
        return reindex();
    }
    indexKey(line, false);
    m_lines[line] = text;
    indexKey(line, true);
}

void IniFile::removeLine(int line) {
    QStringView name;
    if (kindOf(std::as_const(m_lines)[line], &name) == Kind::Header) {
        m_lines.removeAt(line);
        return reindex();
    }
    indexKey(line, false);
    m_lines.removeAt(line);
    shiftLines(line + 1, -1);
}

int IniFile::findSection(const QString& section) const {
    const QStringView wanted = QStringView(section).trimmed();
    const auto matches = [&](int ordinal) {
        QStringView name;
        return isHeader(m_lines[m_headers[ordinal]], &name) && name.compare(wanted, Qt::CaseInsensitive) == 0;
    };
    const quint64 hash = nameHash(wanted);
    if (hash == kOther) {
        for (int s = 0; s < int(m_headers.size()); ++s)
            if (matches(s)) return s;
        return -1;
    }
    // The first in the file of the names of the same hash and of those outside ASCII.
    int found = -1;
    for (const quint64 h : {hash, kOther}) {
        for (auto it = std::lower_bound(m_sectionNames.begin(), m_sectionNames.end(), Entry{h, 0, 0}, bySectionName);
             it != m_sectionNames.end() && it->hash == h; ++it) {
            if (!matches(it->section)) continue;
            if (found < 0 || it->section < found) found = it->section;
            break;
        }
    }
    return found;
}

int IniFile::sectionEnd(int ordinal) const {
    return ordinal + 1 < int(m_headers.size()) ? m_headers[ordinal + 1] : int(m_lines.size());
}

int IniFile::findKey(int ordinal, const QString& key) const {
    if (ordinal < 0) return -1;
    const QStringView wanted = QStringView(key).trimmed();
    const auto matches = [&](int line) {
        QStringView k;
        return keyOf(m_lines[line], &k) && k.compare(wanted, Qt::CaseInsensitive) == 0;
    };
    const quint64 hash = nameHash(wanted);
    if (hash == kOther) {
        for (int i = m_headers[ordinal] + 1; i < sectionEnd(ordinal); ++i)
            if (matches(i)) return i;
        return -1;
    }
    int found = -1;
    for (const quint64 h : {hash, kOther}) {
        for (auto it = std::lower_bound(m_keys.begin(), m_keys.end(), Entry{h, ordinal, -1}, byKey);
             it != m_keys.end() && it->section == ordinal && it->hash == h; ++it) {
            if (!matches(it->line)) continue;
            if (found < 0 || it->line < found) found = it->line;
            break;
        }
    }
    return found;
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
    const int s = findSection(section);
    if (s < 0) {
        insertLine(int(m_lines.size()), QLatin1Char('[') + section + QLatin1Char(']'));
        insertLine(int(m_lines.size()), key + QLatin1Char('=') + value);
        return;
    }
    const int i = findKey(s, key);
    if (i >= 0) {
        QStringView existing;
        keyOf(std::as_const(m_lines)[i], &existing);
        replaceLine(i, existing.toString() + QLatin1Char('=') + value);
        return;
    }
    // After the last non-blank line of the section, so blank separators stay between sections.
    const int header = m_headers[s];
    int at = sectionEnd(s);
    while (at - 1 > header && QStringView(std::as_const(m_lines)[at - 1]).trimmed().isEmpty()) --at;
    insertLine(at, key + QLatin1Char('=') + value);
}

void IniFile::writeInteger(const QString& section, const QString& key, int value) {
    writeString(section, key, QString::number(value));
}

void IniFile::deleteKey(const QString& section, const QString& key) {
    const int i = findKey(findSection(section), key);
    if (i >= 0) removeLine(i);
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
    const int s = findSection(section);
    if (s < 0) return out;
    const int end = sectionEnd(s);
    QStringView k;
    for (int i = m_headers[s] + 1; i < end; ++i)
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
