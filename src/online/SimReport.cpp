#include "online/SimReport.h"

#include "online/OnlineUrl.h"
#include "platform/AtomicFile.h"
#include "platform/Codec.h"
#include "platform/TextFile.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

namespace online {

namespace {

const QString kOwnNetwork = QStringLiteral("90140");
const QString kHostReply = QStringLiteral("*VR*1HOST:");
constexpr int kHostLineLimit = 98;
constexpr int kListLineLimit = 198;
constexpr double kLowVolumeMb = 100.0;

QString chars(const QString& row, int at, int count) { return row.mid(at - 1, count); }

}  // namespace

bool SimReport::expiresSoon(const QDate& today, int expiryYear, int expiryMonth) {
    return today.year() >= expiryYear || (expiryYear == today.year() + 1 && today.month() >= expiryMonth);
}

QString SimReport::operatorName(const QString& code) {
    static const QHash<QString, QString> names = {
        {QStringLiteral("22210"), QStringLiteral("Vodafone")}, {QStringLiteral("22201"), QStringLiteral("TIM")},
        {QStringLiteral("22288"), QStringLiteral("WIND")},     {QStringLiteral("22208"), QStringLiteral("Fastweb")},
        {QStringLiteral("22250"), QStringLiteral("Iliad")},    {QStringLiteral("22299"), QStringLiteral("WIND-3")},
    };
    return names.value(code, code);
}

SimReport::Result SimReport::run(const QString& machineCode, const QString& decimalSeparator) {
    Result r;
    auto& lines = r.lines;
    const auto& s = m_services;
    const auto& hosts = m_client.hosts();
    const QString code = QString::fromLatin1(queryValue(machineCode));
    lines << QString() << msg(738) + machineCode << QString();

    // The list is asked only from one of the service's own hosts (a server name stands for its public host): any
    // account of the folder can write lasthost.txt and host.asp's reply is not signed, and the host asked gets the
    // machine code and the session's signed requests. A host outside the list is told, not asked; host.asp's
    // choice stands in for lasthost.txt's.
    const auto refused = [&](const QString& named) {
        const QString text = QStringLiteral("HOST UNKNOW!!!:") + named;
        s.log.logEvent(shell::EventLog::Errors, text);
        lines << text;
    };
    auto lastHost = platform::readFirstLineLimited(s.folder.find(QStringLiteral("lasthost.txt")), kHostLineLimit);
    const QString lastNamed = lastHost.ok() ? lastHost.value().trimmed() : QString();
    QString host;
    if (!lastNamed.isEmpty()) {
        host = hosts.entryFor(hosts.publicHostFor(lastNamed));
        if (host.isEmpty()) refused(lastNamed);
    }
    if (host.isEmpty()) {
        const QString reply = m_client.httpGetSigned(hosts.makerWeb + QStringLiteral("/vol/host.asp?cm=") + code);
        if (!reply.startsWith(kHostReply)) {
            // A request that failed is told with its reason; another answer ends the report as it stands.
            if (!m_client.lastFailure().isEmpty()) lines << QStringLiteral("ERROR!") << m_client.lastFailure();
            return r;
        }
        // The host ends at its line end.
        const QString named = platform::text::firstLine(reply.mid(kHostReply.size(), 99)).trimmed().toString();
        host = hosts.entryFor(hosts.publicHostFor(named));
        if (host.isEmpty()) {
            refused(named);
            return r;
        }
    }

    const QString list = m_client.httpGetSigned(host + QStringLiteral("/vol/listaSchedeVOLZusim.asp?device=CLI&codiceMacchina=") + code);
    // An empty reply means no session: nothing was listed, which is no report of zero SIMs.
    if (list == QLatin1String("0") || list.isEmpty()) {
        lines << QStringLiteral("ERROR!");
        if (!m_client.lastFailure().isEmpty()) lines << m_client.lastFailure();
        return r;
    }
    const QByteArray written = platform::cp1252::encode(list);
    {
        platform::AtomicFile out(s.folder.find(kListFile));
        out.write(written);
        // The list is read back from its file: one not written would report the list before it.
        if (const auto st = out.commit(); !st.ok()) {
            s.log.logEvent(shell::EventLog::Errors, st.error().detail);
            lines << QStringLiteral("ERROR!") << st.error().detail;
            return r;
        }
    }

    int own = 0, others = 0, expiring = 0, low = 0;
    platform::TextReader reader;
    // The list as this run wrote it (at most one signed page): a larger file at its name is another's, refused unread
    // and told like a list that cannot be read, never taken for a list of no SIMs.
    const platform::Status opened = reader.open(s.folder.find(kListFile), written.size());
    if (opened.ok()) {
        for (;;) {
            const QString row = reader.readLineLimited(kListLineLimit);
            if (row.isEmpty()) break;
            if (row.size() != kRowLength || !row.endsWith(QLatin1Char('\n'))) continue;
            lines << QString() << msg(739) + chars(row, 14, 2) << msg(740) + chars(row, 48, 30)
                  << msg(741) + chars(row, 105, 16);
            const QString network = chars(row, 99, 5);
            if (network != kOwnNetwork) {
                lines << msg(743) + operatorName(network) << msg(744) + chars(row, 79, 19);
                ++others;
                continue;
            }
            ++own;
            const QString sim = chars(row, 79, 19).trimmed();
            lines << msg(745) + sim;
            const QString data =
                m_client.httpGetSigned(hosts.onlineService + QStringLiteral("/vol/1nce.asp?iccid=") + QString::fromLatin1(queryValue(sim)));
            const QJsonObject json = QJsonDocument::fromJson(data.toUtf8()).object();

            // A date or volume that cannot be read shows "?" and is not counted; the report goes on.
            const QDate expiry = QDate::fromString(json.value(QStringLiteral("expiry_date")).toString().left(10),
                                                   QStringLiteral("yyyy-MM-dd"));
            if (expiry.isValid()) {
                const bool soon = expiresSoon(s.clock.now().date(), expiry.year(), expiry.month());
                if (soon) ++expiring;
                lines << msg(746) + expiry.toString(QStringLiteral("dd-MM-yyyy")) + (soon ? kMark : QString());
            } else {
                lines << msg(746) + QStringLiteral("?");
            }
            const QJsonValue volume = json.value(QStringLiteral("volume"));
            bool volumeOk = volume.isDouble();
            double mb = volume.toDouble();
            if (volume.isString()) mb = volume.toString().toDouble(&volumeOk);
            if (volumeOk) {
                const bool isLow = mb < kLowVolumeMb;
                if (isLow) ++low;
                QString text = QString::number(mb, 'g', 15);
                text.replace(QLatin1Char('.'), decimalSeparator);
                lines << msg(747) + text + (isLow ? kMark : QString());
            } else {
                lines << msg(747) + QStringLiteral("?");
            }
            // The values of a failed request are unknown for that reason, not unreadable.
            if (!m_client.lastFailure().isEmpty()) lines << m_client.lastFailure();
        }
    }
    // A list read in part gives no totals: they would count only the SIMs before the error.
    if (const platform::Status read = opened.ok() ? reader.status() : opened; !read.ok()) {
        s.log.logEvent(shell::EventLog::Errors, read.error().detail);
        lines << QString() << platform::unreadMessage(read.error());
        return r;
    }
    lines << QString() << QString(34, QLatin1Char('*')) << msg(748) + QString::number(own)
          << msg(749) + QString::number(others) << msg(750) + QString::number(expiring)
          << msg(751) + QString::number(low) << QString()
          << msg(363) + s.clock.now().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    r.needsRenewal = expiring > 0 || low > 0;
    return r;
}

}  // namespace online
