// The three service reports, exactly as the output area shows them, from rows of the fake service's pages.
#include "CompanionFixture.h"
#include "Printing.h"

#include "companion/ServiceReports.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QPlainTextEdit>

using support::CompanionFixture;
using Fake = peers::FakeOnlineService;

namespace {

// A command row of 111 characters: queued at 6-21, pump at 28-29, command from 31, taken at 52-67, "1" at 69 when
// taken, "K" at 73 when carried out, the echo from 74.
QByteArray commandRow(const char* command, bool taken, bool done, const char* echo = "") {
    // The row starts as spaces, so a field that is not written, such as column 69 of an untaken
    // command, reads as blank.
    QByteArray row(111, ' ');
    // Columns count from 1, as in the layout above. Each text overwrites as many bytes as it has,
    // so the row stays 111 long; an empty echo changes nothing.
    auto put = [&row](int column, const QByteArray& text) { row.replace(column - 1, text.size(), text); };
    put(6, "2024-03-15 10:15");
    put(28, "05");
    put(31, command);
    // Written even when the command is not taken, so the queued row of the test shows that column
    // 69 decides, not the presence of a time.
    put(52, "2024-03-15 11:00");
    if (taken) put(69, "1");
    if (done) put(73, "K");
    put(74, echo);
    return row;
}

// The handlers capture the fixture and return the page as it is when the request comes, so a test
// can change the rows between two clicks without registering them again.
struct Reports : CompanionFixture {
    QByteArray page;
    void SetUp() override {
        CompanionFixture::SetUp();
        for (const char* path : {"/vol/listaComandiModem.asp", "/vol/listaVariazioniGiacenza.asp"})
            service.setPage(path, [this](const Fake::Call&) { return page; });
        service.servePlantHosts({{"1234", hosts[0]}}, QByteArray());
        // The same address also answers the probe for the code, which runs before the login and is
        // not signed. Only signed calls get the report rows; the probe gets its OK whatever the
        // page holds.
        service.setPage("/vol/listaImpianti.asp", [this](const Fake::Call& c) -> QByteArray {
            return c.kind == Fake::Kind::Signed ? page : QByteArray("OK\r\n");
        });
        writeSettings();
    }
    QStringList memo() { return find<QPlainTextEdit>("DocumentMemo")->toPlainText().split('\n'); }
};

}  // namespace

TEST_F(Reports, CommandReportJudgesEachRow) {
    start();
    // The first two rows differ only in the echo: D0123* repeats the command's number and gives
    // RICEVUTO, D0124* gives ERROR. The last two must add no lines: one is cut to 110 characters,
    // the other's command does not begin with a slash.
    page = "HEADER\r\n" + commandRow("/AD0123", true, true, "D0123*") + "\r\n" +
           commandRow("/AD0123", true, true, "D0124*") + "\r\n" + commandRow("/AR0007", true, false) + "\r\n" +
           commandRow("/Ad0042", false, false) + "\r\n" + commandRow("/AK3", true, true) + "\r\n" +
           commandRow("/AK1234", true, true) + "\r\n" + commandRow("/D", true, true).left(110) + "\r\n" +
           commandRow("X/D", true, true) + "\r\n";
    click("ButtonEsiti");
    // The query carries the code 1234 with two zeros after it.
    EXPECT_EQ(service.callsTo("/vol/listaComandiModem.asp").last().query("codiceMacchina"), "123400");
    EXPECT_EQ(memo(), QStringList({"-------  Elenco comandi trasmessi --------",
                                   "   Comando  N.Pompa: Trasmesso il:",
                                   "DISABILITA N.0123 05 2024-03-15 10:15",
                                   "      Ricevuto il:   2024-03-15 11:00 RICEVUTO ",
                                   "DISABILITA N.0123 05 2024-03-15 10:15",
                                   "      Ricevuto il:   2024-03-15 11:00  ERROR !!",
                                   "RIABILITA  N.0007 05 2024-03-15 10:15",
                                   "      Ricevuto il:   2024-03-15 11:00 ANNULLATO",
                                   "DISAB.AUTIS. 0042 05 2024-03-15 10:15 IN CODA",
                                   "SBL. PROSSIMO 05 2024-03-15 10:15",
                                   "      Ricevuto il:   2024-03-15 11:00 RICEVUTO ",
                                   "SBLOCCO KM N.1234 05 2024-03-15 10:15",
                                   "      Ricevuto il:   2024-03-15 11:00 RICEVUTO "}));
    // The page has nine line ends, the header's and those of eight rows. The file keeps eight,
    // though the memo shows only six of the rows.
    EXPECT_EQ(ts.tmp.read("lstcmd.txt").count("\r\n"), 8);

    page = "HEADER\r\n";
    click("ButtonEsiti");
    EXPECT_EQ(memo().last(), "Non ci sono comandi trasmessi.");

    // No answer: the title lines stay.
    ts.dialogs.clear();
    // The fault hits the next request only, so the click below gets no rows to replace the title
    // and the waiting line.
    service.failNext(Fake::Fault::Empty);
    click("ButtonEsiti");
    EXPECT_EQ(memo(), QStringList({"Rapporto comandi trasmessi. Codice macchina:1234",
                                   "attendere la ricezione dei dati..."}));
    EXPECT_EQ(ts.dialogs.texts(), QStringList({form->messages().text(67)}));
}

TEST_F(Reports, InstallationReportAddsTheStartingTotal) {
    // Only pump 05 starts above zero, so the 1000 added below can come from no other line.
    ts.tmp.write("totiniziali.txt", "01,00000000\r\n02,00000000\r\n03,00000000\r\n04,00000000\r\n05,00001000\r\n");
    start();
    QByteArray row(72, ' ');
    // Offsets here count from 0, unlike those of commandRow: time at 12-27, pump at 29-30, total
    // at 62-71.
    row.replace(12, 16, "2020-01-01 08:00");
    row.replace(29, 2, "05");
    row.replace(62, 10, "0000012345");
    QByteArray bad = row;
    bad.replace(62, 10, "00000x2345");
    // The row cut to 71 characters loses the last digit of its total and must not be listed.
    page = "HEADER\r\n" + row + "\r\n" + bad + "\r\n" + row.left(71) + "\r\n";
    click("ButtonImpianti");
    // 12345 read plus 1000 at the start gives 13345. The total with an x in it counts as zero, so
    // its row stays and shows the starting 1000 alone.
    EXPECT_EQ(memo(), QStringList({"----  Elenco degli impianti collegati ----", "Codice macchina: 1234",
                                   "Data creazione         Pompa    Totalizzatore",
                                   "2020-01-01 08:00         05       13345",
                                   "2020-01-01 08:00         05       1000"}));
}

TEST_F(Reports, StockChangeReportTotalsAndPeriod) {
    start();
    // Sets how the period line writes its dates, so the expected text does not hang on the
    // machine's locale.
    form->setShortDateFormat("dd/MM/yyyy");
    // Each text must fill its field exactly, 3 characters for the operation and 6 for each
    // quantity: a shorter one would shrink the row and shift the fields after it. Hence the spaces
    // before -150.
    auto row = [](const char* op, const char* qty, const char* prev, const char* next) {
        QByteArray r(54, ' ');
        r.replace(7, 16, "2024-03-10 09:00");
        r.replace(24, 3, op);
        r.replace(30, 6, qty);
        r.replace(39, 6, prev);
        r.replace(48, 6, next);
        return r;
    };
    // The SET rows change the stock by 1000-800=200, 600-800=-200 and 100-(-150)=250, which sum to
    // 250 because a decrease counts as negative. CAR alone adds to the litres loaded, 500. XXX
    // gets no line and enters neither total.
    page = "HEADER\r\n" + row("SET", "001000", "000800", "001000") + "\r\n" + row("SET", "000600", "000800", "000600") +
           "\r\n" + row("SET", "000100", "  -150", "000100") + "\r\n" + row("CAR", "000500", "000100", "000600") +
           "\r\n" + row("XXX", "000500", "000100", "000600") + "\r\n";
    find<QDateEdit>("DateTimePickerDa")->setDate(QDate(2024, 3, 1));
    find<QDateEdit>("DateTimePickerA")->setDate(QDate(2024, 3, 31));
    click("BitBtnRapportoCarichi");
    const auto call = service.callsTo("/vol/listaVariazioniGiacenza.asp").last();
    // Day, month and year of both ends of the period go out as separate numbers without leading
    // zeros.
    EXPECT_TRUE(call.target.contains("&dg=1&dm=3&da=2024&ag=31&am=3&aa=2024")) << call.target.constData();
    const QStringList lines = memo();
    // Six heading lines, four rows, a blank, two totals, a blank and the print stamp make 15. The
    // assertion ends the test on another count, before the indexes below could run past the list.
    ASSERT_EQ(lines.size(), 15);
    EXPECT_EQ(lines.mid(0, 6), QStringList({"----  Elenco carichi in cisterna ----", " ",
                                            "----  Periodo:  01/03/2024 --- 31/03/2024", " ",
                                            "Cisterna: Cisterna collegata alla pompa ",
                                            " Data            Operazione      Giac.Prec  Nuova"}));
    EXPECT_EQ(lines[6], "2024-03-10 09:00 STORNO :001000   000800   001000");
    EXPECT_EQ(lines[9], "2024-03-10 09:00 APPORTO:000500   000100   000600");
    EXPECT_EQ(lines.mid(10, 4), QStringList({" ", "--- Totale litri caricati: 500",
                                             "--- Totale litri stornati: 250", " "}));
    // Only the start is compared, as the rest of the stamp changes with the time of the run.
    EXPECT_TRUE(lines[14].startsWith("VOL - Report stampato il "));
    EXPECT_EQ(lines.size(), 15);

    page = "HEADER\r\n";
    click("BitBtnRapportoCarichi");
    EXPECT_EQ(memo().last(), "Nessun carico effettuato.");
}
