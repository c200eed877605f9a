#pragma once

#include "messages/MessageTable.h"
#include "online/CloudCommand.h"
#include "shell/Services.h"
#include "tanks/PumpAssignment.h"
#include "tanks/TankStock.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <optional>

namespace online {

// One refuelling of a cloud download reply: 17 comma-separated fields, numbers where a number is expected (a
// text that is not one counts 0); fields 14 and 15 are texts, trimmed. Fields after the 17th are ignored.
struct CloudRecordLine {
    static constexpr int kFields = 17;

    int id = 0;            // 1
    int number = 0;        // 2
    int pump = 1;          // 3: 0 or above 99 is booked on pump 1
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;  // 6-10
    int card = 0;          // 11: outside 0-9999 reads 0
    int vehicle = 0;       // 12: outside 0-9999 reads 0
    int km = 0;            // 13
    QString typedVehicle;  // 14
    QString text15;        // 15
    int hundredths = 0;    // 16: litres x 100
    int field17 = 0;       // 17
    QString received;      // the 17 fields as the box sent them, joined by commas: the record's identity

    // Nothing for a line of fewer than 17 fields.
    static std::optional<CloudRecordLine> parse(const QString& line);
};

// The two refuelling downloads of the cloud box service: CloudDownload (command 12003: archive files and
// zuboxKDX.txt) and CloudDownloadFuelMon (command 12002: archive files and zuboxfuelmon.txt). Every file a
// download writes opens, and is tested, before VIREO.ULT is emptied. The records, the stock they lower and the next
// record id in the settings file are one change: a kill leaves all of them or none, so no record is booked twice. One
// download of a box runs at a time (a site lock on it, across programs and stations), and a reply asked from a next id
// that another run has moved since is not stored but asked again from the stored id. Whatever order the box lists
// its records in, the next id only grows, to one past the highest id of the reply (whole: the client fails a reply
// the close cut, which stores nothing and leaves the id as asked). Records are judged by what the box sent, kept in
// the ledger (CloudLedger) in the same change: one the ledger holds was taken before and is not stored again, whatever
// the office did to its archive line since; one the reply gives again is stored once; any other is new and stored,
// twin or not, but for one below the ledger's mark, which the archive line judges (it may have come before the
// ledger). New records below the id asked are told: the box's ids may have started again.
class CloudDownload {
public:
    struct Context {
        const shell::Services& services;
        const messages::MessageTable& messages;
        CloudCommand& cloud;
        tanks::TankStock& stock;
        const tanks::PumpAssignment& pumps;
        std::function<CloudAccount()> account;
        std::function<QString()> nextId;                 // DalRecordEdit
        std::function<void(const QString&)> setNextId;   // DalRecordEdit, which the settings save takes
        std::function<platform::Status()> saveSettings;  // the settings file
        QString settingsPath;
        // The next id as the settings file holds it now when another run has moved it since this run read or wrote
        // it, then taken as this run's own (DalRecordEdit too); nothing otherwise.
        std::function<std::optional<QString>()> takeNextIdMovedElsewhere;
    };

    static inline const QString kReplyFile = QStringLiteral("rifzubox.txt");
    static inline const QString kFuelMonFile = QStringLiteral("zuboxfuelmon.txt");

    explicit CloudDownload(Context context) : m_ctx(std::move(context)) {}

    // True when the reply was a "12100" reply and the files opened.
    bool cloudDownload();
    bool cloudDownloadFuelMon();

    // The zuboxfuelmon.txt line of a record, without its end.
    static QByteArray fuelMonLine(const CloudRecordLine& r);

private:
    // Under the box's site lock: the reply asked again while another run keeps moving the next id.
    bool run(bool fuelMonitor);
    // One command and its reply stored; nothing when another run moved the next id meanwhile (ask again).
    std::optional<bool> runPage(bool fuelMonitor);
    // The public site of [Hosts] ConnectionCheck, asked when a command brought nothing: whether it answers, and
    // otherwise why not.
    bool internetReachable(QString& why) const;
    QString msg(int n) const { return m_ctx.messages.text(n); }

    Context m_ctx;
};

}  // namespace online
