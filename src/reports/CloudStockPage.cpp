/*
 * Builds, as one string, an HTML page that carries the stock data inside a form for the cloud
 * host. Styles and scripts load from that same host, the identifying parameters travel in the
 * form's address and the bulk data in a hidden text area. Text placed between tags goes through
 * one helper, text values in the address through another.
 */
#include "reports/CloudStockPage.h"

#include "online/OnlineUrl.h"

namespace reports {

namespace {

QString escaped(QString text) {
    // The ampersand goes first: replaced last, it would turn the "&lt;" made from "<" into
    // "&amp;lt;", which shows as "&lt;".
    text.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    text.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    text.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return text;
}

QString value(const QString& v) { return QString::fromLatin1(online::queryValue(v)); }

}  // namespace

QString cloudStockPage(const CloudStockPageInput& in) {
    const QString host = QStringLiteral("https://") + in.cloudHost;
    QString page;
    page += QStringLiteral("<html><head><title>Report giacenze</title>"
                           "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
                           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">");
    page += QStringLiteral("<link rel=\"stylesheet\" href=\"%1/cli/report_giacenze_css.php\">").arg(host);
    page += QStringLiteral("<link rel=\"stylesheet\" href=\"%1/cli/lib/bootstrap-4.0.0.min.css\">").arg(host);
    page += QStringLiteral("<script src=\"%1/cli/lib/jquery-3.4.1.min.js\"></script>").arg(host);
    page += QStringLiteral("<script src=\"%1/cli/report_giacenze_js.php\"></script>").arg(host);
    page += QStringLiteral("</head><body><h1>") + escaped(in.heading) + QStringLiteral("</h1><blockquote>") +
            escaped(in.notice) + QStringLiteral("</blockquote>");
    // The two dates are numbers, so they are appended without encoding.
    page += QStringLiteral("<form accept-charset=\"UTF-8\" action=\"") + host +
            QStringLiteral("/cli/report_giacenze.php?src=browser&cm=") + value(in.machineCode) +
            QStringLiteral("&giacini=") + value(in.startStock) + QStringLiteral("&dataini=") +
            QString::number(in.dataini) + QStringLiteral("&datafin=") + QString::number(in.datafin) +
            QStringLiteral("&lingua=") + value(in.language) + QStringLiteral("\"method=\"POST\">\r\n");
    // The browser undoes the escaping when it parses the text area, so the form posts the plain
    // text. "VARIAZIONI" separates the two blocks; it starts its own line only if the CSV ends
    // with a line break.
    page += QStringLiteral("<textarea name=\"data\" style=\"display: none;\">") + escaped(in.onlineCsv) +
            QStringLiteral("VARIAZIONI\r\n") + escaped(in.movements);
    page += QStringLiteral("</textarea><button id=\"btnsub\" class=\"btn btn-primary\" onclick=\"inviadati()\">OK</button>"
                           "<div id=\"msgsend\">") +
            escaped(in.sending) + QStringLiteral("</div></form></body></html>");
    return page;
}

}  // namespace reports
