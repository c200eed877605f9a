#pragma once

#include "link/ReceiverMemo.h"

#include "platform/Result.h"
#include "shell/Services.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <optional>

namespace comlink {

// The temporary IDs that LAN modules may ask the receiver to authorise, each good for one use. The list lives in
// memory and in idList.txt, one 41-character entry a line:
//   "IIII;VVVVV;AA;BB;CC;YYYYMMDD;HHMM;KKKKKK;"  ID, value handed back, codes A B C ("00": any), expiry, key.
// New IDs and cancellations arrive as files dropped by another program (gatelist.txt, moved to templist.txt;
// lines in the key-first order "KKKKKK;IIII;VVVVV;AA;BB;CC;YYYYMMDD;HHMM;"); every answer to a found entry is
// logged in risplist.txt.
class IdList {
public:
    static constexpr const char* kListFile = "idList.txt";
    static constexpr const char* kGateFile = "gatelist.txt";
    static constexpr const char* kTempFile = "templist.txt";
    static constexpr const char* kAnswerLog = "risplist.txt";
    static constexpr int kEntryLength = 41;
    // The list and the files dropped for it: 43 bytes an entry, one for each of the 10,000 four-digit IDs at most.
    static constexpr qint64 kLargestFile = 1 << 20;

    IdList(const shell::Services& services, ReceiverMemo& memo);

    // Imports gatelist.txt / templist.txt. With `show` the list is first read again from idList.txt and listed in
    // the memo. The import and every answer go onto the list as the file holds it under the folder's writer lock.
    void importIdLists(bool show);
    // The answer to a request ("*VR*V:IIII,xxxx,a1,a2,b1,b2,c1,c2"): "*ERR:SINTAX", "*ERR:NONAUT", "*ERR:TMEOUT" or
    // "*" + value;A;B;C;key;. A found entry, valid or expired, is used up.
    QString answerIdRequest(const QString& request);

    std::optional<int> findIdEntry(const QString& request) const;
    std::optional<int> findIdEntryByKey(const QString& key) const;
    platform::Status appendIdAnswerLog(const QString& text) const;

    const QStringList& entries() const { return m_entries; }

private:
    void load();
    void ensureLoaded();
    // `change` on the list as idList.txt holds it under the folder's writer lock (true: write it back); false, told
    // in the memo and the log, when the file could not be read or written.
    bool editUnderLock(const std::function<bool()>& change);
    static bool wellFormed(const QString& request);
    // The answer to a request from the entries in memory, a found entry used up (and its answer logged).
    QString useEntry(const QString& request);
    void importLine(const QString& line, int today, int now);
    int removeKey(const QString& key);
    int todayNumber() const;
    int timeNumber() const;

    const shell::Services& m_services;
    ReceiverMemo& m_memo;
    QStringList m_entries;
    bool m_loaded = false;
    platform::Status m_readable = platform::success();  // the failed read of the last load
};

}  // namespace comlink
