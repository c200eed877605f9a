#include "reports/ReportOutputFile.h"

#include "FileSizeLimit.h"
#include "TempWorkFolder.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

// Text, bytes and lines of every size, across the buffer's end and larger than the buffer, land in order, in
// Windows-1252 with CR LF; `written` is the file's size.
TEST(ReportOutputFile, WritesPiecesOfAnySizeInOrder) {
    support::TempWorkFolder tmp;
    reports::ReportOutputFile file;
    ASSERT_TRUE(file.open(tmp.file("out.csv")).ok());
    QByteArray expected;
    file.writeLine(QString::fromUtf8("\u00e0b;\u20ac\u03a9"));
    expected += "\xe0" "b;\x80?\r\n";
    file.write(QStringLiteral("x\ny"));
    expected += "x\r\ny";
    for (int i = 0; i < 20000; ++i) {
        const QByteArray row = QByteArray::number(i).rightJustified(i % 50, '0') + "\r\n";
        file.writeBytes(row);
        expected += row;
        if (i == 7000) {
            const QByteArray big(300 * 1024 + 17, '\x81');
            file.writeBytes(big);
            expected += big;
        }
    }
    file.writeLine(QStringLiteral("end"));
    expected += "end\r\n";
    EXPECT_EQ(file.written(), expected.size());
    ASSERT_TRUE(file.commit().ok());

    QFile written(tmp.file("out.csv"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll() == expected);
}

// A disk that fills up: the first failure is reported at the end with the system's reason, and an atomic file leaves the old one in place.
TEST(ReportOutputFile, AFullDiskFailsAndLeavesAnAtomicFileUntouched) {
    support::TempWorkFolder tmp;
    tmp.write("export.txt", "old\r\n");
    reports::ReportOutputFile file;
    ASSERT_TRUE(file.open(tmp.file("export.txt"), true).ok());
    {
        const support::FileSizeLimit limit(100 * 1024);
        for (int i = 0; i < 20000; ++i) file.writeBytes("0001,0012,045678,03,0030.50,08,15,20240301,000\r\n");
        const auto done = file.commit();
        ASSERT_FALSE(done.ok());
        EXPECT_TRUE(done.error().detail.startsWith(tmp.file("export.txt"))) << done.error().detail.toStdString();
        EXPECT_TRUE(done.error().detail.endsWith(QString::fromLocal8Bit(std::strerror(EFBIG)))) << done.error().detail.toStdString();
    }
    EXPECT_EQ(tmp.read("export.txt"), QByteArray("old\r\n"));
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files), QStringList{"export.txt"});  // no new version left beside it
}

}  // namespace
