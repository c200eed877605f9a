// KeMate flow-meter cards and the 900-series data card: the decoders alone, and their downloads over the
// simulated readers.
#include "cards/DataCardDownload.h"
#include "cards/DataCardRecord.h"

#include "CardDeskFixture.h"

#include <QtCore/QFile>

namespace {

using namespace cardtest;
namespace datacard = cards::datacard;

// A KeMate3 record: pump select and year, month, day, hour, minute, tag, quantity in hundredths.
QByteArray keMate3(int k0, int month, int day, int hour, int minute, int tag, int hundredths) {
    QByteArray r(9, '\0');
    r[0] = char(k0);
    r[1] = char(month);
    r[2] = char(day);
    r[3] = char(hour);
    r[4] = char(minute);
    r[5] = char(tag);
    // The quantity is three bytes, high byte first, each cast keeping the low eight bits: 4250 is
    // 0x00109A and goes in as 00 10 9A.
    r[6] = char(hundredths >> 16);
    r[7] = char(hundredths >> 8);
    r[8] = char(hundredths);
    return r;
}
const QByteArray kKeMate3End = QByteArray::fromHex("0000000000FFFFFFFF");  // tag and quantity all FF

cards::CardImage flowCard(int state, const QByteArray& data, int at = 48) {
    cards::CardImage image;
    setHeader(image, 45, 12, 7, 8);
    // Byte 44 is the card's state, which tells the download what kind of data it holds, and byte
    // 42 is the pump number printed in the lines. The data is copied without a length check, so it
    // must fit between `at` and the end of the image.
    image[44] = std::uint8_t(state);
    image[42] = 3;
    std::copy(data.begin(), data.end(), image.bytes.begin() + at);
    return image;
}

// Gives just the records that became lines. Those kept apart are in unfit, so an empty list here
// does not mean the card was empty.
QStringList formatted(const datacard::Decoded& d) {
    QStringList out;
    for (const auto& l : d.lines) out.append(l.line.format());
    return out;
}

TEST(KeMate3Card, RecordsUpToTheEndRecordOrAll79Places) {
    // In 0x97 the low bits are 0x17, which is 23 and gives 2023, and the top bit moves the record
    // to the next pump: 3 on the card becomes 04 in the line.
    const QByteArray record = keMate3(0x97, 3, 5, 14, 28, 12, 4250);
    auto d = datacard::decodeKeMate3(flowCard(10, record + kKeMate3End), false);
    EXPECT_EQ(formatted(d), QStringList({"0000,0012,000000,04,0042.50,14,28,20230305,000"}));
    EXPECT_TRUE(d.endFound);
    // With true the tag goes into the first field of the line instead of the second.
    d = datacard::decodeKeMate3(flowCard(11, record + kKeMate3End), true);
    EXPECT_EQ(formatted(d), QStringList({"0012,0000,000000,04,0042.50,14,28,20230305,000"}));

    // The end record comes first here, so the valid record behind it must not be read.
    d = datacard::decodeKeMate3(flowCard(10, kKeMate3End + record), false);
    EXPECT_TRUE(d.lines.isEmpty());
    EXPECT_TRUE(d.endFound);

    QByteArray full;
    for (int i = 0; i < 80; ++i) full += keMate3(0x17, 3, 5, 10, 0, i, 100);
    // 79 records of 9 bytes fill the 711 bytes from 48 to 758. With no end record among them
    // endFound stays false, which is how a full card is recognised.
    d = datacard::decodeKeMate3(flowCard(10, full.left(79 * 9)), false);
    EXPECT_EQ(d.lines.size(), 79);
    EXPECT_FALSE(d.endFound);

    // 10,000 litres do not fit the line: kept apart with the record's bytes.
    d = datacard::decodeKeMate3(flowCard(10, keMate3(0x17, 3, 5, 10, 0, 1, 1000000) + kKeMate3End), false);
    EXPECT_TRUE(d.lines.isEmpty());
    // 1000000 hundredths is 0F 42 40, just above the 9999.99 the field can show. The end record is
    // still found, so a record that does not fit does not stop the decoding.
    EXPECT_EQ(d.unfit, QStringList({"17 03 05 0A 00 01 0F 42 40"}));
    EXPECT_TRUE(d.endFound);
}

TEST(KeMateTotalsCard, TotalsSplitIntoLinesOfAtMost9999MinusTheLinesBefore) {
    struct Case {
        QByteArray bytes;
        QStringList litres;
        QString memo;
    };
    // 2625A0 is 2500000 hundredths, or 25000.00: 9999 goes off first, then 9998, and 5003 is left.
    // 9999.98 stays in one line while 9999.99 is split. The top bit of the first byte marks a
    // disabled tag and is not part of the amount, so 800064 is 1.00. A zero total gives a memo row
    // but no line.
    const Case cases[] = {
        {QByteArray::fromHex("2625A0"), {"9999.00", "9998.00", "5003.00"}, " 00 025000.00"},
        {QByteArray::fromHex("0F423F"), {"9999.00", "0000.99"}, " 00 009999.99"},
        {QByteArray::fromHex("0F423E"), {"9999.98"}, " 00 009999.98"},
        {QByteArray::fromHex("800064"), {"0001.00"}, " 00 000001.00 DISABILITATA"},
        {QByteArray::fromHex("000000"), {}, " 00 000000.00"},
    };
    // The totals carry no time of their own, so the lines take this one, and its 30 seconds are
    // dropped.
    const QDateTime now(QDate(2024, 12, 13), QTime(10, 15, 30));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.memo.toStdString());
        cards::CardImage image = flowCard(9, c.bytes, 148);
        image[145] = 6;
        const auto totals = datacard::decodeKeMateTotals(image, now);
        QStringList litres;
        for (const auto& l : totals.decoded.lines) {
            litres.append(l.line.format().section(',', 4, 4));
            EXPECT_EQ(l.line.format().left(20), "0000,0000,000000,06,");
            EXPECT_TRUE(l.line.format().endsWith(",10,15,20241213,000"));
        }
        EXPECT_EQ(litres, c.litres);
        // One row for each tag from 00 to 50, including those at zero.
        ASSERT_EQ(totals.memo.size(), 51);
        EXPECT_EQ(totals.memo.first(), c.memo);
        EXPECT_EQ(totals.memo.last(), " 50 000000.00");
    }
}

TEST(Series900Card, FourByteEntriesWithTheMonthAsItStands) {
    // FF opens a date: 05 03 1A is 5 March 2026. In the entry, 4191 splits into 5, 6 and 5 bits:
    // hour 8, minute 12, tag 17. 01F4 is 500 pulses, and byte 46 gives 40 pulses per litre, so
    // 12.50 litres. Byte 47 is the pump.
    cards::CardImage image = flowCard(2, QByteArray::fromHex("FF05031A419101F4FFFF"));
    image[46] = 40;
    image[47] = 5;
    EXPECT_EQ(formatted(datacard::decodeSeries900(image)), QStringList({"0000,0017,000000,05,0012.50,08,12,20260305,000"}));
    image = flowCard(2, QByteArray::fromHex("FF051919419101F4FFFF"));
    image[46] = 40;
    image[47] = 5;
    // Month 25 is no month: the record is kept apart with its marker, never stored as month 5.
    EXPECT_EQ(formatted(datacard::decodeSeries900(image)), QStringList());
    EXPECT_EQ(datacard::decodeSeries900(image).unfit, QStringList({"FF 05 19 19 41 91 01 F4"}));
    // With no pulses per litre there is nothing to divide by. The entry is then kept apart alone,
    // without its date marker, although the month is still 25.
    image[46] = 0;
    EXPECT_EQ(datacard::decodeSeries900(image).unfit, QStringList({"41 91 01 F4"}));
}

using FlowMeterDownloadTest = DataCardFixture;

TEST_F(FlowMeterDownloadTest, KeMate3CardsLowerTheStockAndTellAFullCard) {
    present(flowCard(10, keMate3(0x17, 3, 5, 14, 28, 12, 4250) + kKeMate3End));
    download.downloadCardData();
    EXPECT_EQ(file("vireo.ult"), "0000,0012,000000,03,0042.50,14,28,20230305,000\r\n");
    // The stock is in hundredths of a litre, as on the card, so 42.50 litres take off 4250.
    EXPECT_EQ(stock.stock(pumps.tank(3)), 5000000 - 4250);
    EXPECT_EQ(quint8(rfCardByte(44)[0]), 0);
    EXPECT_EQ(services.dialogs.texts(), QStringList({messages.text(240)}));
    EXPECT_FALSE(services.tmp.exists("VIREO.COD"));
    EXPECT_FALSE(services.tmp.exists("NOPC.TXT"));

    QByteArray full;
    for (int i = 0; i < 79; ++i) full += keMate3(0x17, 3, 5, 10, 0, i, 100);
    services.dialogs.clear();
    present(flowCard(11, full));
    download.downloadCardData();
    // 79 and not 80: the line of the first card is no longer in the file.
    EXPECT_EQ(file("vireo.ult").count('\n'), 79);
    EXPECT_EQ(services.dialogs.texts(), QStringList({messages.text(241) + edition + messages.text(242)}));
}

TEST_F(FlowMeterDownloadTest, KeMateTotalsGiveTheHeadingAndOneLinePerTag) {
    cards::CardImage image = flowCard(9, QByteArray::fromHex("2625A0"), 148);
    image[145] = 6;
    present(image);
    download.downloadCardData();
    // Five heading rows and then the 51 tag rows, so memo[5] is tag 00.
    ASSERT_EQ(memo.size(), 5 + 51);
    EXPECT_EQ(memo.mid(0, 4), QStringList({"KE-MATE", "---------", messages.text(558), ""}));
    EXPECT_EQ(memo[5], " 00 025000.00");
    EXPECT_EQ(file("vireo.ult").count('\n'), 3);
    // Totals add three lines to the file but leave the stock alone, unlike the records of a
    // KeMate3 card. The card's state is still cleared.
    EXPECT_EQ(stock.stock(pumps.tank(3)), 5000000);
    EXPECT_EQ(quint8(rfCardByte(44)[0]), 0);
}

TEST_F(FlowMeterDownloadTest, A900SeriesMemoryCardIsStoredAndClearedWithoutStock) {
    kind = "CHIPDRIVE";
    // The template's customer and byte 32 of the card must agree, and 'A' in byte 1020 marks a
    // card of the system; the check further down changes that mark to see the card refused.
    desk.templateCustomerHi = 95;
    cards::CardImage image = flowCard(2, QByteArray::fromHex("FF05031A419101F4FFFF"));
    image[32] = 95;
    image[46] = 40;
    image[47] = 5;
    image[1020] = 'A';
    kit.memory = QByteArray(reinterpret_cast<const char*>(image.data()), 1022);
    // The download works on the desk's read image, so the card must be read before the button is
    // pressed, here and after each change to the kit's memory.
    ASSERT_TRUE(transfer.readCard());
    const QByteArray stockBefore = file("giacenze.txt");
    download.bitBtnScaricoDatiClick();
    EXPECT_EQ(file("vireo.ult"), "0000,0017,000000,05,0012.50,08,12,20260305,000\r\n");
    EXPECT_EQ(file("giacenze.txt"), stockBefore);
    EXPECT_EQ(services.dialogs.texts(), QStringList({"write!"}));
    EXPECT_EQ(kit.memory[44], 0);
    EXPECT_EQ(file("VIREO.COD"), "9512");
    EXPECT_EQ(file("carte_da_azzerare.txt"), "");

    // Its clear refused (the PIN), the card keeps its line; found cleared at its next download, it loses it.
    kit.memory = QByteArray(reinterpret_cast<const char*>(image.data()), 1022);
    kit.pin = "0000";
    ASSERT_TRUE(transfer.readCard());
    download.bitBtnScaricoDatiClick();
    EXPECT_EQ(kit.memory[44], 2);
    EXPECT_TRUE(file("carte_da_azzerare.txt").contains(",9512,0007,"));
    // Sets the state straight in the kit's memory, as if the card had been cleared in the
    // meantime.
    kit.memory[44] = 0;
    ASSERT_TRUE(transfer.readCard());
    download.bitBtnScaricoDatiClick();
    EXPECT_EQ(memo.last(), "Non ci sono dati da scaricare.");
    EXPECT_EQ(file("carte_da_azzerare.txt"), "");

    // A card that is not of the system: one memo line, nothing else.
    memo.clear();
    services.dialogs.clear();
    desk.readImage[1020] = 'B';
    download.downloadSeries900Card();
    EXPECT_EQ(memo, QStringList({"La carta non e' una VirCard!"}));
    EXPECT_TRUE(services.dialogs.texts().isEmpty());
    // State 6 is no data here.
    desk.readImage[1020] = 'A';
    desk.readImage[44] = 6;
    download.downloadSeries900Card();
    EXPECT_EQ(memo.last(), "Non ci sono dati da scaricare.");
}

}  // namespace
