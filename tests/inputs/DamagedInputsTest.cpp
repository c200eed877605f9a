// Damaged and extreme inputs of the parsers and writers, each cut down to what shows it, with what must come of
// it: a clear refusal or an exact result, never a widened line, a lost character or an overflow.
#include "archive/ArchiveRecordLine.h"
#include "cards/DataCardRecord.h"
#include "cards/PassDevice.h"
#include "companion/RemoteCommands.h"
#include "external/ExternalDecoder.h"
#include "external/ImportLayout.h"
#include "maintenance/MaintenanceImport.h"
#include "maintenance/TXBase.h"
#include "messages/MessageTable.h"
#include "online/VireoCsvLine.h"
#include "tanks/CloudLevels.h"
#include "tanks/HandOverImport.h"
#include "tanks/PumpAssignment.h"
#include "tanks/TankRegister.h"

#include "DbaseWriter.h"
#include "OnlineLineBuilder.h"
#include "Printing.h"
#include "TestServices.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Work folder, register and pump assignment shared by the cases, with one helper for each kind of
// input. A helper turns whatever comes out, a line, a refusal or an error message, into one
// string, so that all cases fit a single table of expected texts.
struct Inputs {
    Inputs() {
        EXPECT_TRUE(pumps.load().ok());
        // Pump 5 belongs to tank 2, which is why the expected register lines begin with 02
        // although the hand-over files say 05.
        pumps.setTank(5, 2);
    }

    // The register lines of `date` after the hand-over files were taken in.
    QString handedOver(const char* date) {
        tanks::handover::importFiles(reg, pumps, s.services);
        // The filter looks for the text anywhere in a line, so a shortened date takes in several
        // days: 2024120 finds the lines of 20241201 to 20241204.
        return reg.lines().filter(QLatin1String(date)).join(u'|');
    }
    QString handOverNote(const QDateTime& at, const QString& note) {
        // The quantity is in hundredths here: 100 comes back from the register as 000001.00. A
        // note the writer refuses ends the case before any file is touched.
        const auto line = tanks::handover::formatLine(at, 5, true, 100, note);
        if (!line.ok()) return QStringLiteral("refused");
        EXPECT_TRUE(tanks::handover::append(s.tmp.folder(), line.value()).ok());
        // Takes the file in at once, so the case covers the whole way from the writer through the
        // file to the register.
        return handedOver(qPrintable(at.toString(QStringLiteral("yyyyMMdd"))));
    }

    // A KeMate3 card of one record on `pump` (hose bit, year, month, day, hour, minute, tag, 10.00 litres).
    static QString keMate3(int pump, std::initializer_list<int> record) {
        cards::CardImage image;
        // The pump stands once in the card image, outside the records; the record itself starts at
        // byte 48.
        image[42] = std::uint8_t(pump);
        int at = 48;
        for (int b : record) image[at++] = std::uint8_t(b);
        // The first three bytes are the quantity: 0x0003E8 is 1000 hundredths, or 10.00 litres.
        // They also end the dump of an unfit record, after the six bytes the case gives.
        for (int b : {0x00, 0x03, 0xE8, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}) image[at++] = std::uint8_t(b);
        const auto d = cards::datacard::decodeKeMate3(image, false);
        QStringList lines;
        for (const auto& l : d.lines) lines.append(l.line.format());
        // Both parts are always present, so a case shows at once that a record was either stored
        // or reported: with nothing unfit the text ends in "unfit:", with nothing stored it begins
        // with a blank.
        return lines.join(u'|') + QStringLiteral(" unfit:") + d.unfit.join(u'|');
    }

    // One record of an old maintenance table: its deadline line, or the reader's message.
    QString deadlines(const QByteArray& last, const QByteArray& every, const QByteArray& memoBlock = {}) {
        support::DbaseTable t;
        t.version = 0x83;
        t.fields = {{"TESNUM", 'N', 5}, {"ULTKM", 'N', 20}, {"SCAKM", 'N', 20}, {"DESCRIZ", 'C', 10}, {"NOTE", 'M', 20}};
        t.memos = {"abc"};
        // Without a memo block of its own the record gets the placeholder "#0", and the case is
        // about the two counters.
        t.records = {{{"12", last, every, "TAGLIANDO", memoBlock.isEmpty() ? QByteArray("#0") : memoBlock}}};
        t.write(s.tmp.file("automanu"));
        maintenance::TXBase x;
        x.setFilename(s.tmp.file("automanu.dbf"));
        // Opening, reading a memo and importing can each throw; the message then becomes the
        // result, so a table cell can expect it like any other text.
        try {
            x.setActive(true);
            // With a memo block given, reading the field is the whole test and the import is not
            // run.
            if (!memoBlock.isEmpty()) return x.GetFieldByName(QStringLiteral("NOTE"));
            return maintenance::importMaintenanceDeadlines(x, s.log).lines.join(u'|');
        } catch (const std::exception& e) {
            return QString::fromStdString(e.what());
        }
    }

    // The number of fields is the number of separators plus one. A semicolon inside the UID would
    // make 29 of the 28, so such a UID must be refused, not written.
    static QString vireoCsv(const QByteArray& cardUid) {
        support::OnlineLineBuilder b;
        b.kindByte = 0x20;
        b.pulses = 1000;
        b.cardUid = cardUid;
        const auto r = online::toVireoCsvLine(online::OnlineRecordLine(b.uidLine()), {});
        if (!r.ok()) return QStringLiteral("refused");
        return r.value() ? QString::number(r.value()->format().count(';') + 1) + QStringLiteral(" fields") : "passed over";
    }

    static QString external(const char* setting, const char* value) {
        external::DecoderSettings d;
        d.separated = true;
        d.values = external::ImportLayout::defaults().values;
        // A working layout for the sample line below, with day, month and year all taken from its
        // first field. The setting under test comes last because insert replaces an earlier value
        // under the same key.
        for (const auto& [k, v] : {std::pair{"campoGiorno", "001"}, {"campoMese", "001"}, {"meseMask", "/"},
                                   {"campoAnno", "001"}, {"annoMask", "//"}, {"campoOre", "002"}, {"campoMinuti", "002"},
                                   {"minutiMask", ":"}, {"campoTarga", "003"}, {"campoKm", "004"}, {"campoLitri", "005"},
                                   {"campoLitriNum", "0"}, {setting, value}})
            d.values.insert(QLatin1String(k), QLatin1String(v));
        const auto r = external::decodeExternalLine(QStringLiteral("12/05/2023;08:15;AB123;12345;45,5"), d);
        // An empty record means the line was discarded, and the status then says so.
        return r.record.isEmpty() ? r.status : r.record;
    }

    // The tank is shown one higher than it is sent, 0 as 01, so the top of the 64-bit range has no
    // next number and the row must be refused. A level is in tenths: the lowest value must still
    // print exactly, ending in 580.8.
    static QString probe(const QString& row) {
        const auto p = tanks::CloudLevels::probeRow(row);
        return p ? p->title.trimmed() + u'|' + p->values.simplified() : QStringLiteral("no probe row");
    }

    // The value is typed in kilometres but must fit 32 bits in thousandths: 4294967 gives
    // 4294967000, below 4294967296, while 4294968 gives 4294968000 and is refused.
    static QString counter(const QString& text) {
        cards::CardDesk desk;
        return cards::pass::storeCounter(desk, QStringLiteral("MaskEditVpContaMetri"), text) ? QStringLiteral("stored")
                                                                                             : QStringLiteral("refused");
    }

    // Date fields are set to a valid day so that only the quantity decides whether the line fits.
    // 15.625 litres are exactly 1562.5 hundredths and must give 1562; 123456 litres need more than
    // the four whole digits of the field.
    static QString archiveLine(double litres) {
        archive::ArchiveRecordLine l;
        l.litres = litres;
        l.year = 2024;
        l.month = l.day = 1;
        return (l.fits() ? QStringLiteral("fits ") : QStringLiteral("does not fit ")) + QString::number(l.centilitres());
    }

    // Must stay the first member: the register and the pump assignment below are built from it,
    // and members are initialised in the order of their declaration.
    support::TestServices s;
    messages::MessageTable messages;
    tanks::TankRegister reg{s.services, messages};
    tanks::PumpAssignment pumps{s.tmp.folder()};
};

}  // namespace

TEST(DamagedInputs, EachGivesItsSoundResult) {
    Inputs in;
    // Read from the test's own clock, so the dates in the hand-over cases do not depend on the day
    // the test runs.
    const QDate today = in.s.clock.now().date();
    struct Case {
        const char* name;
        // Held as a function, so nothing runs while the table is being built; an input is only
        // made when its case is reached.
        std::function<QString()> result;
        QString expected;
    };
    // The cases share one Inputs and run in this order, and files taken in earlier stay in the
    // register. Hand-over cases therefore use separate dates: today, the day before, and days in
    // December 2024. For the six-digit counters, 999999 plus 15000 is 1014999, of which the
    // deadline keeps the last six digits, 014999.
    const Case cases[] = {
        // The hand-over files: the note the writer puts after the quantity is the note the register gets.
        {"hand-over note of one character", [&] { return in.handOverNote(QDateTime(today, QTime(9, 0)), "X"); },
         "02," + today.toString("yyyyMMdd") + ",09,00,A,000001.00,00000,X"},
        {"hand-over note of two characters", [&] { return in.handOverNote(QDateTime(today.addDays(-1), QTime(9, 0)), "AB"); },
         "02," + today.addDays(-1).toString("yyyyMMdd") + ",09,00,A,000001.00,00000,AB"},
        {"hand-over note longer than the register takes",
         [&] { return in.handOverNote(QDateTime(today, QTime(9, 0)), QString(51, 'N')); }, "refused"},
        // The whole-litre file's writers put the note at column 28, one column after the separator.
        {"whole-litre hand-over file keeps the note whole from column 28",
         [&] {
             // Quantities are whole litres in this file, so 00100 becomes 000100.00. The second
             // line ends before the note and the fourth has only its separator; both get the
             // register's own text instead.
             in.s.tmp.write("tostoricocist.txt", "20241201,10,00,05,A,00100, EXTERN\r\n20241202,10,00,05,A,00100\r\n"
                                                 "20241203,10,00,05,A,00100, X\r\n20241204,10,00,05,A,00100,\r\n");
             return in.handedOver("2024120");
         },
         "02,20241201,10,00,A,000100.00,00000,EXTERN|02,20241202,10,00,A,000100.00,00000,->VireoOnLine|"
         "02,20241203,10,00,A,000100.00,00000,X|02,20241204,10,00,A,000100.00,00000,->VireoOnLine"},
        // Data cards: a record the archive line cannot hold whole is not stored but counted and shown.
        {"KeMate3 minute 100", [] { return Inputs::keMate3(1, {24, 1, 15, 9, 100, 7}); },
         " unfit:18 01 0F 09 64 07 00 03 E8"},
        {"KeMate3 hour 24", [] { return Inputs::keMate3(1, {24, 1, 15, 24, 0, 7}); }, " unfit:18 01 0F 18 00 07 00 03 E8"},
        {"KeMate3 day 255", [] { return Inputs::keMate3(1, {24, 1, 255, 9, 0, 7}); }, " unfit:18 01 FF 09 00 07 00 03 E8"},
        {"KeMate3 month 255", [] { return Inputs::keMate3(1, {24, 255, 15, 9, 0, 7}); }, " unfit:18 FF 0F 09 00 07 00 03 E8"},
        {"KeMate3 pump 99, second hose", [] { return Inputs::keMate3(99, {0x80 | 24, 1, 15, 9, 0, 7}); },
         " unfit:98 01 0F 09 00 07 00 03 E8"},
        {"KeMate3 pump 98, second hose", [] { return Inputs::keMate3(98, {0x80 | 24, 1, 15, 9, 0, 7}); },
         "0000,0007,000000,99,0010.00,09,00,20240115,000 unfit:"},
        // Old maintenance tables: numbers are checked before any arithmetic.
        {"memo block past the memo file", [&] { return in.deadlines("1", "1", "9223372036854775807"); },
         "Error Reading Memo Record"},
        {"memo block just past the memo file", [&] { return in.deadlines("1", "1", "2"); }, "Error Reading Memo Record"},
        {"ULTKM at the top of a 64-bit number", [&] { return in.deadlines("9223372036854775807", "1"); }, ""},
        {"SCAKM above six digits", [&] { return in.deadlines("12000", "1000000"); }, ""},
        {"counters of six digits", [&] { return in.deadlines("999999", "15000"); }, "0012,014999,15000,TAGLIANDO"},
        // VIREO.CSV keeps its 28 fields.
        {"UID with a separator", [] { return Inputs::vireoCsv("0a1b;c3d"); }, "refused"},
        {"UID without", [] { return Inputs::vireoCsv("0a1b2c3d"); }, "28 fields"},
        // Settings and service texts far beyond their fields.
        {"external layout: day offset at the top of an int", [] { return Inputs::external("campoGiornoDal", "2147483647"); },
         "(RIGA SCARTATA)"},
        {"external layout: km offset at the top of an int", [] { return Inputs::external("campoKmDal", "2147483647"); },
         "(RIGA SCARTATA)"},
        {"external layout: offset before the line", [] { return Inputs::external("campoTargaDal", "-50"); },
         "(RIGA SCARTATA)"},
        {"cloud probe row: tank at the top of a 64-bit number",
         [] { return Inputs::probe("1,9223372036854775807,0,0,0,T,202412131015,100,1000,0,215"); }, "no probe row"},
        {"cloud probe row: the lowest level",
         [] { return Inputs::probe("1,0,0,0,0,T,202412131015,-9223372036854775808,1000,0,215"); },
         "00001-01 T|Ultimo agg:13-12-2024 10:15 cm. -922337203685477580.8 litri:00010 Temp:21.5"},
        {"remote command pump -5", [] { return companion::RemoteCommands::twoDigitPump("-5"); }, "01"},
        {"remote command pump at the top of an int", [] { return companion::RemoteCommands::twoDigitPump("2147483647"); }, "01"},
        {"remote command pump 7", [] { return companion::RemoteCommands::twoDigitPump(" 7"); }, "07"},
        {"pass-device km at the top of a 64-bit number", [] { return Inputs::counter("9223372036854775807"); }, "refused"},
        {"pass-device km just above 32 bits", [] { return Inputs::counter("4294968"); }, "refused"},
        {"pass-device km at 32 bits", [] { return Inputs::counter("4294967"); }, "stored"},
        // The archive line and the stock move by the same hundredths.
        {"15.625 litres", [] { return Inputs::archiveLine(15.625); }, "fits 1562"},
        {"123456 litres", [] { return Inputs::archiveLine(123456.0); }, "does not fit 12345600"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result(), c.expected);
    }
}
