#include "link/IdList.h"

#include "platform/Codec.h"
#include "platform/SharedFileEdit.h"
#include "platform/TextFile.h"

#include <QtCore/QFile>

#include <algorithm>
#include <cstdio>

namespace comlink {

namespace {

// Columns are counted from 1, as the file layouts give them.
QString cols(const QString& text, int first, int last) { return text.mid(first - 1, last - first + 1); }
bool charAt(const QString& text, int column, QChar c) { return text.size() >= column && text[column - 1] == c; }

// A field as a whole number; a field that is not one reads as 0.
int numberOf(const QString& field) {
    bool ok = false;
    const int n = field.trimmed().toInt(&ok);
    return ok ? n : 0;
}

bool codeFits(const QString& code, const QString& offered1, const QString& offered2) {
    return code == QLatin1String("00") || code == offered1 || code == offered2;
}

}  // namespace

IdList::IdList(const shell::Services& services, ReceiverMemo& memo) : m_services(services), m_memo(memo) {}

int IdList::todayNumber() const {
    const QDate d = m_services.clock.now().date();
    return d.year() * 10000 + d.month() * 100 + d.day();
}

int IdList::timeNumber() const {
    const QTime t = m_services.clock.now().time();
    return t.hour() * 100 + t.minute();
}

void IdList::load() {
    m_entries.clear();
    m_loaded = true;
    m_readable = platform::success();
    const QString path = m_services.folder.find(QLatin1String(kListFile));
    if (!QFile::exists(path)) return;
    const auto lines = platform::text::readLines(path, kLargestFile);
    if (!lines.ok()) {
        // A list that cannot be read is never written from what is in memory: its entries would be lost.
        m_readable = lines.error();
        m_services.log.logEvent(shell::EventLog::Errors, lines.error().detail);
        return;
    }
    for (const QString& l : lines.value())
        if (!l.isEmpty()) m_entries.append(l);
}

void IdList::ensureLoaded() {
    if (!m_loaded || !m_readable.ok()) load();  // a list that could not be read is tried again
}

bool IdList::editUnderLock(const std::function<bool()>& change) {
    // Another station's receiver or import changes the list too: each change goes onto the file as it is under
    // the folder's writer lock, never onto a copy read earlier.
    const QString path = m_services.folder.find(QLatin1String(kListFile));
    const auto saved = platform::editLinesUnderLock(
        m_services.folder.root(), path,
        [&](QStringList& lines) -> platform::Result<bool> {
            m_entries.clear();
            for (const QString& l : lines)
                if (!l.isEmpty()) m_entries.append(l);
            m_loaded = true;
            m_readable = platform::success();
            const bool changed = change();
            lines = m_entries;
            return changed;
        },
        kLargestFile);
    if (saved.ok()) return true;
    m_memo.add(QStringLiteral("ERRORE scrittura ") + QLatin1String(kListFile));
    m_services.log.logEvent(shell::EventLog::Errors, saved.error().detail);
    return false;
}

std::optional<int> IdList::findIdEntry(const QString& request) const {
    for (int i = 0; i < m_entries.size(); ++i) {
        const QString& e = m_entries[i];
        if (cols(e, 1, 4) != cols(request, 7, 10)) continue;
        if (!codeFits(cols(e, 12, 13), cols(request, 17, 18), cols(request, 20, 21))) continue;
        if (!codeFits(cols(e, 15, 16), cols(request, 23, 24), cols(request, 26, 27))) continue;
        if (!codeFits(cols(e, 18, 19), cols(request, 29, 30), cols(request, 32, 33))) continue;
        return i;
    }
    return std::nullopt;
}

std::optional<int> IdList::findIdEntryByKey(const QString& key) const {
    for (int i = 0; i < m_entries.size(); ++i)
        if (cols(m_entries[i], 35, 40) == key) return i;
    return std::nullopt;
}

platform::Status IdList::appendIdAnswerLog(const QString& text) const {
    // The answer log's lines end in a line feed alone, unlike the list files.
    return platform::text::appendBytes(m_services.folder.find(QLatin1String(kAnswerLog)), platform::cp1252::encode(text) + '\n');
}

QString IdList::answerIdRequest(const QString& request) {
    if (!wellFormed(request)) return QStringLiteral("*ERR:SINTAX");
    QString answer = QStringLiteral("*ERR:NONAUT");
    editUnderLock([&] {
        answer = useEntry(request);
        return answer != QLatin1String("*ERR:NONAUT");
    });
    return answer;
}

bool IdList::wellFormed(const QString& request) {
    bool syntax = charAt(request, 6, QLatin1Char(':'));
    for (int c : {11, 16, 19, 22, 25, 28, 31}) syntax = syntax && charAt(request, c, QLatin1Char(','));
    return syntax;
}

QString IdList::useEntry(const QString& request) {
    if (!wellFormed(request)) return QStringLiteral("*ERR:SINTAX");
    const auto found = findIdEntry(request);
    if (!found) return QStringLiteral("*ERR:NONAUT");

    const QString entry = m_entries[*found];
    const int today = todayNumber();
    const int now = timeNumber();
    const int expiryDate = numberOf(cols(entry, 21, 28));
    const bool expired = expiryDate < today || (expiryDate == today && numberOf(cols(entry, 30, 33)) < now);

    const QString logLine = cols(entry, 35, 41) + cols(entry, 1, 34) + QString::number(today) + QLatin1Char(';') +
                            QString::number(now) + (expired ? QLatin1String(";ERR;TIMEOUT") : QLatin1String(";OK;"));
    if (const auto st = appendIdAnswerLog(logLine); !st.ok())
        m_services.log.logEvent(shell::EventLog::Errors, st.error().detail);
    m_entries.removeAt(*found);
    if (expired) return QStringLiteral("*ERR:TMEOUT");
    return QLatin1Char('*') + cols(entry, 6, 20) + cols(entry, 35, 41);
}

int IdList::removeKey(const QString& key) {
    return int(m_entries.removeIf([&](const QString& e) { return cols(e, 35, 40) == key; }));
}

void IdList::importLine(const QString& line, int today, int now) {
    if (line.contains(QLatin1String("*VR*V"))) {
        m_memo.add(QStringLiteral("richiesta:") + line);
        m_memo.add(QStringLiteral("-->") + useEntry(line));
        return;
    }
    m_memo.add(line);
    bool layout = true;
    for (int c : {7, 12, 18, 21, 24, 27, 36, 41}) layout = layout && charAt(line, c, QLatin1Char(';'));
    if (!layout) {
        m_memo.add(QStringLiteral("ERRORE nel formato della riga:") + line);
        return;
    }
    const int date = numberOf(cols(line, 28, 35));
    if (date < today || (date == today && numberOf(cols(line, 37, 40)) < now)) {
        m_memo.add(QStringLiteral("Errore! - La data deve essere futura."));
        return;
    }
    const QString key = cols(line, 1, 6);
    // Only a code that reads as the number 0 cancels; a lettered code is an ID like any other.
    bool numeric = false;
    const int code = cols(line, 8, 11).trimmed().toInt(&numeric);
    if (numeric && code == 0) {
        m_memo.add(QStringLiteral("Cancello ID:") + key);
        removeKey(key);
        return;
    }
    // A key names one entry: a new line for it replaces the old one rather than leaving both usable.
    removeKey(key);
    m_entries.append(cols(line, 8, 41) + cols(line, 1, 7));
}

void IdList::importIdLists(bool show) {
    const QString listPath = m_services.folder.find(QLatin1String(kListFile));
    if (show && QFile::exists(listPath)) {
        m_memo.clear();
        m_memo.add(QStringLiteral("Id attuali:"));
        load();
        for (const QString& e : m_entries) m_memo.add(e);
    }
    ensureLoaded();

    const QString gate = m_services.folder.find(QLatin1String(kGateFile));
    const QString temp = m_services.folder.find(QLatin1String(kTempFile));
    // A plain rename: the file keeps its mode and group, and a copy (QFile's fallback) could leave the IDs in both.
    if (QFile::exists(gate) && !QFile::exists(temp))
        std::rename(QFile::encodeName(gate).constData(), QFile::encodeName(temp).constData());
    if (!QFile::exists(temp)) return;

    const auto lines = platform::text::readLines(temp, kLargestFile);
    if (!lines.ok()) {
        m_services.log.logEvent(shell::EventLog::Errors, lines.error().detail);
        return;
    }
    const int today = todayNumber();
    const int now = timeNumber();
    m_memo.add(QStringLiteral("***importazione nuovi ID****"));
    const bool saved = editUnderLock([&] {
        for (const QString& line : lines.value())
            if (line.size() >= 10) importLine(line, today, now);
        std::sort(m_entries.begin(), m_entries.end());
        return true;
    });
    // The file goes only once its entries are safe in the list file; otherwise the next import takes it again.
    if (saved) QFile::remove(temp);
}

}  // namespace comlink
