/*
 * Checks the step from a converted line, with six fields split by semicolons, to the
 * comma-separated line of the archive. Parsing yields either a fault or the values, and the record
 * is then built from those values and a vehicle code supplied by the caller. The second test
 * covers the registry line made for a new plate and the name of the batch file.
 */
#include "external/ExternalImport.h"

#include "Printing.h"

#include <gtest/gtest.h>

using external::ConvertedLineFault;

TEST(ExternalImportLines, ConvertedLinesBecomeArchiveLines) {
    struct Case {
        const char* name;
        QString line;
        ConvertedLineFault fault;
        QString record;  // for vehicle 0012
    };
    // In the first case the date turns into 20000101, the decimal comma into a point, and the time
    // moves behind the litres. Km are fitted to six digits, so 45 gives 000045 and 1234567 loses
    // its leading 1. The plate is not part of the record, which is why an empty one is no fault.
    const Case cases[] = {
        {"plain", "01/01/2000;00:00;99;AB123CD;123456;0100,00", ConvertedLineFault::None,
         "0000,0012,123456,99,0100.00,00,00,20000101,000"},
        {"four separators", "01/01/2000;00:00;99;AB123CD;123456", ConvertedLineFault::NotSixFields, {}},
        {"empty plate", "01/01/2000;10:30;95;;45;0045,50", ConvertedLineFault::None,
         "0000,0012,000045,95,0045.50,10,30,20000101,000"},
        {"seven-digit km", "01/01/2000;10:30;95;AB123CD;1234567;0045,50", ConvertedLineFault::None,
         "0000,0012,234567,95,0045.50,10,30,20000101,000"},
        {"pump 89", "01/01/2000;10:30;89;AB123CD;1;0045,50", ConvertedLineFault::BadPump, {}},
        {"half a litre", "01/01/2000;10:30;95;AB123CD;1;0000,50", ConvertedLineFault::None,
         "0000,0012,000001,95,0000.50,10,30,20000101,000"},
        {"no litres", "01/01/2000;10:30;95;AB123CD;1;0000,00", ConvertedLineFault::ZeroLitres, {}},
        {"plate of 15", "01/01/2000;10:30;95;ABCDEFGHIJKLMNO;1;0001,00", ConvertedLineFault::PlateTooLong, {}},
        // Litres past the four whole digits of the line are refused, never cut to another quantity.
        {"most litres", "01/01/2000;10:30;95;AB123CD;1;9999,99", ConvertedLineFault::None,
         "0000,0012,000001,95,9999.99,10,30,20000101,000"},
        {"five whole digits", "01/01/2000;10:30;95;AB123CD;1;12345,67", ConvertedLineFault::LitresPastRange, {}},
        // Only digits with one decimal comma or point are litres; anything else is refused and told, never taken
        // for no litres (which alone is skipped without a word).
        {"decimal point", "01/01/2000;10:30;95;AB123CD;1;45.5", ConvertedLineFault::None,
         "0000,0012,000001,95,0045.50,10,30,20000101,000"},
        {"negative", "01/01/2000;10:30;95;AB123CD;1;-045,50", ConvertedLineFault::LitresNotANumber, {}},
        {"letter O for a zero", "01/01/2000;10:30;95;AB123CD;1;0030 5O", ConvertedLineFault::LitresNotANumber, {}},
        {"letter among digits", "01/01/2000;10:30;95;AB123CD;1;0120 O5", ConvertedLineFault::LitresNotANumber, {}},
        {"blank field", "01/01/2000;10:30;95;AB123CD;1; ", ConvertedLineFault::LitresNotANumber, {}},
        {"exponent", "01/01/2000;10:30;95;AB123CD;1;1e300", ConvertedLineFault::LitresNotANumber, {}},
        {"infinite", "01/01/2000;10:30;95;AB123CD;1;inf", ConvertedLineFault::LitresNotANumber, {}},
        {"negative zero", "01/01/2000;10:30;95;AB123CD;1;-0000,00", ConvertedLineFault::LitresNotANumber, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = external::parseConvertedLine(c.line);
        EXPECT_EQ(r.fault, c.fault);
        // Only a line without a fault has a record to compare; the refused cases leave theirs
        // empty.
        if (c.fault == ConvertedLineFault::None) {
            EXPECT_EQ(external::importedRecordLine(r.line, "0012"), c.record);
        }
    }
    // An empty plate becomes seven blanks, the width to which short plates are padded.
    EXPECT_EQ(external::parseConvertedLine("01/01/2000;10:30;95;;1;0001,00").line.plate, QString(7, ' '));
}

TEST(ExternalImportLines, NewVehicleLineAndBatchFileName) {
    const QString line = external::externalVehicleLine(9000, "AB123CD");
    EXPECT_EQ(line, "9000,AB123CD" + QString(7, ' ') + " < EXTERN >" + QString(15, ' ') + "," + QString(50, ' ') + ",0000, , ");
    // 5 for the number and its comma, 40 for plate, mark and blanks, 1 comma, 50 blanks and 9 for
    // the tail make 105, without a line end.
    EXPECT_EQ(line.size(), 105);
    EXPECT_EQ(external::importBatchPath("/dati/a.b/rif.csv"), "/dati/a.b/rif.vir");
    // With no extension to replace, ".vir" is added; the dot in the folder "a.b" must not be taken
    // for one.
    EXPECT_EQ(external::importBatchPath("/dati/a.b/rif"), "/dati/a.b/rif.vir");
}
