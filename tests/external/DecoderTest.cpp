/*
 * Checks the line decoder without a window: a layout and one foreign line go in, and a record, a
 * status and the separate values come out. The helpers build each layout by laying changes over
 * the default values. The decoder also writes into the settings it is given, such as the positions
 * found in a separated line, so a test that reuses the same settings hands those results on to the
 * next call.
 */
#include "external/ExternalDecoder.h"
#include "external/ImportLayout.h"

#include "Printing.h"

#include <gtest/gtest.h>

using external::DecoderSettings;

namespace {

// Keys not named in the changes keep their default, and a named key replaces it. A case therefore
// lists only what matters to it, but a changed default can alter its result.
DecoderSettings settings(bool separated, std::initializer_list<std::pair<const char*, const char*>> changes) {
    DecoderSettings s;
    s.separated = separated;
    s.values = external::ImportLayout::defaults().values;
    for (const auto& [k, v] : changes) s.values.insert(QLatin1String(k), QString::fromLatin1(v));
    return s;
}

DecoderSettings fixedLayout(std::initializer_list<std::pair<const char*, const char*>> more = {}) {
    DecoderSettings s = settings(false, {{"dalGiorno", "001"}, {"dalMese", "003"}, {"dalAnno", "005"}, {"alAnno", "2"},
                                         {"dalOre", "007"}, {"dalMinuti", "009"}, {"dalTarga", "011"}, {"dalKm", "018"},
                                         {"dalLitri", "024"}, {"dalDecimi", "029"}, {"alDecimi", "2"}});
    // Inserted last, so a case can override the base: dalKm "010" replaces the "018" above.
    for (const auto& [k, v] : more) s.values.insert(QLatin1String(k), QString::fromLatin1(v));
    return s;
}

// A "campo" value picks the field by number and a mask finds the part inside it: in "12/05/2023"
// the mask "/" leads to 05 and "//" to 2023. A "Num" of 0 means variable length, so "8" is
// accepted and comes out as 08.
DecoderSettings separatedLayout() {
    return settings(true, {{"Separatore1000", "."},
                           {"campoGiorno", "001"},
                           {"campoMese", "001"}, {"meseMask", "/"},
                           {"campoAnno", "001"}, {"annoMask", "//"},
                           {"campoOre", "002"}, {"campoOreNum", "0"},
                           {"campoMinuti", "002"}, {"minutiMask", ":"},
                           {"campoTarga", "003"},
                           {"campoKm", "004"}, {"campoKmNum", "0"},
                           {"campoLitri", "005"}, {"campoLitriNum", "0"}});
}

// An empty record means the line was refused. The status alone does not tell: the blank length
// case expects no record together with the ordinary "Decodifica riga".
struct Case {
    const char* name;
    DecoderSettings layout;
    QString line;
    QString record;
    QString status;
};

}  // namespace

TEST(ExternalDecoder, LinesLayoutsAndResults) {
    const QString fixedLine = "1205230815AB123CD0123450045,50";
    // The km always fill six characters ending where the set length ends: start 10 and length 4
    // end at 13, so 8-13 are taken, "815AB1". In the pump cases "ZX" at position 31 selects 92,
    // while "QQ" matches no rule and the line is refused.
    const Case cases[] = {
        {"fixed", fixedLayout(), fixedLine, "12/05/2023;08:15;90;AB123CD;012345;0045,50", "Decodifica riga"},
        {"separated", separatedLayout(), "12/05/2023;8:15;AB 123 cd;12.345;1.045,5",
         "12/05/2023;08:15;90;AB123CD;012345;1045,50", "Decodifica riga"},
        {"fixed km of length 4 at 10 takes 8-13", fixedLayout({{"dalKm", "010"}, {"alKm", "4"}}), fixedLine,
         "12/05/2023;08:15;90;AB123CD;815AB1;0045,50", "Decodifica riga"},
        {"must text of blanks tests nothing", fixedLayout({{"caratteriFissi", "  "}, {"dalCaratteriFissi", "001"}}),
         fixedLine, "12/05/2023;08:15;90;AB123CD;012345;0045,50", "Decodifica riga"},
        {"must-not text there", fixedLayout({{"caratteriFissiNo", "12"}, {"dalCaratteriFissiNo", "001"}}), fixedLine,
         "", "(RIGA SCARTATA)"},
        {"pump rule 92", fixedLayout({{"NumeroPompa", "99"}, {"maskP92", "ZX"}, {"dalPompa92", "031"}}),
         fixedLine + "ZX", "12/05/2023;08:15;92;AB123CD;012345;0045,50", "Decodifica riga"},
        {"no pump rule chooses", fixedLayout({{"NumeroPompa", "99"}, {"maskP92", "ZX"}, {"dalPompa92", "031"}}),
         fixedLine + "QQ", "", "(NO NUM.POMPA)"},
        {"blank length setting", fixedLayout({{"alDecimi", " "}}), fixedLine, "", "Decodifica riga"},
        {"plate length over 19", fixedLayout({{"alTarga", "20"}}), fixedLine, "", "(RIGA SCARTATA)"},
        {"line over 999", fixedLayout(), fixedLine + QString(980, 'x'), "", "(RIGA SCARTATA)"},
        {"month mask missing", separatedLayout(), "12-05-2023;8:15;AB123;12.345;1,5", "", "(ERR MASK MESE)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, because the decoder changes its settings and the case is const.
        DecoderSettings s = c.layout;
        const auto r = external::decodeExternalLine(c.line, s);
        EXPECT_EQ(r.record, c.record);
        EXPECT_EQ(r.status, c.status);
    }
}

TEST(ExternalDecoder, SeparatedLineGivesItsPositionsAndFieldsNamedButMissingReject) {
    DecoderSettings s = separatedLayout();
    const auto r = external::decodeExternalLine("12/05/2023;8:15;AB 123 cd;12.345;1.045,5", s);
    EXPECT_EQ(r.line, "12/05/2023;8:15;AB123cd;12.345;1.045,5");
    EXPECT_EQ(r.fieldCount, 5);
    EXPECT_EQ(s.value("NumeroCampi"), "5");
    EXPECT_EQ(s.value("NumCaratteri"), "VAR");
    // These positions belong to the cleaned line. Without the two blanks of "AB 123 cd" the km
    // start at 25; in the line as given they would start at 27.
    EXPECT_EQ(QStringList({s.value("dalGiorno"), s.value("dalOre"), s.value("dalTarga"), s.value("dalKm"), s.value("dalLitri")}),
              QStringList({"001", "012", "017", "025", "032"}));
    EXPECT_EQ(s.value("alOre"), "1");

    // A six-field line and then a three-field line under a layout naming field 5.
    DecoderSettings t = separatedLayout();
    EXPECT_FALSE(external::decodeExternalLine("12/05/2023;8:15;AB123;12.345;1,5;x", t).record.isEmpty());
    // The settings still hold what the six-field line left in them. Fields 4 and 5 are missing
    // now, and the line must be refused rather than read at the old positions.
    const auto shorter = external::decodeExternalLine("12/05/2023;8:15;AB123", t);
    EXPECT_EQ(shorter.record, "");
    EXPECT_EQ(shorter.status, "(RIGA SCARTATA)");
}

TEST(ExternalDecoder, ValueRules) {
    // The initializer_list member does not own its pairs. They live as long as the array below
    // because it is initialised directly with braces; a V copied out of it must not outlive it.
    struct V {
        const char* name;
        std::initializer_list<std::pair<const char*, const char*>> changes;
        QString line;
        QString part;  // "km", "litres" or "plate"
        QString expected;
    };
    // Numbers are fitted to a fixed width from the right: km "1234567" keeps "234567", litres
    // "12345" keep "2345", and shorter values gain leading zeros. A single decimal is filled on
    // the right, so "7,5" gives "0007,50". The plate loses its dash and blank and is put in
    // capitals.
    const V values[] = {
        {"variable km with thousands", {{"dalKm", "001"}, {"alKm", "0"}, {"Separatore1000", "."}}, "12.345", "km", "012345"},
        {"variable km, seven digits", {{"dalKm", "001"}, {"alKm", "0"}}, "1234567", "km", "234567"},
        {"variable km, empty", {{"dalKm", "001"}, {"alKm", "0"}}, "", "km", "000000"},
        {"litres 7", {{"dalLitri", "001"}, {"alLitri", "1"}, {"alDecimi", "0"}}, "7", "litres", "0007,00"},
        {"litres 12345", {{"dalLitri", "001"}, {"alLitri", "5"}, {"alDecimi", "0"}}, "12345", "litres", "2345,00"},
        {"litres 1.234", {{"dalLitri", "001"}, {"alLitri", "5"}, {"Separatore1000", "."}, {"alDecimi", "0"}}, "1.234",
         "litres", "1234,00"},
        {"one decimal", {{"dalLitri", "001"}, {"alLitri", "1"}, {"dalDecimi", "003"}, {"alDecimi", "1"}}, "7,5", "litres",
         "0007,50"},
        {"plate", {{"dalTarga", "001"}, {"alTarga", "7"}}, "ab-12 3", "plate", "AB123"},
    };
    for (const V& v : values) {
        SCOPED_TRACE(v.name);
        DecoderSettings s = settings(false, v.changes);
        const auto r = external::decodeExternalLine(v.line, s);
        ASSERT_FALSE(r.record.isEmpty()) << r.status.toStdString();
        // Any part other than "km" or "litres", a mistyped one included, compares the plate.
        const QString got = v.part == "km" ? r.km : v.part == "litres" ? r.litres : r.plate;
        EXPECT_EQ(got, v.expected);
    }
}
