#include "platform/IniFile.h"

#include "Printing.h"
#include "TempWorkFolder.h"

#include <gtest/gtest.h>

#include <QtCore/QFileInfo>

using namespace platform;

namespace {
const QByteArray kIni =
    "; installed by hand\r\n"
    "[Data]\r\n"
    "LocalTmpFiles = C:\\tmp\\ \r\n"
    "Quoted=\"  spaced  \"\r\n"
    "Unknown=keep me\r\n"
    "\r\n"
    "[Ports]\r\n"
    "COM3=/dev/ttyUSB0\r\n";
}

TEST(IniFile, ReadsWithTheProfileFileRules) {
    support::TempWorkFolder tmp;
    tmp.write("winvirfree.ini", kIni);
    IniFile ini(tmp.file("winvirfree.ini"));
    ASSERT_TRUE(ini.load().ok());
    EXPECT_EQ(ini.readString("data", "localtmpfiles"), QStringLiteral("C:\\tmp\\"));
    EXPECT_EQ(ini.readString("DATA", "Quoted"), QStringLiteral("  spaced  "));
    EXPECT_EQ(ini.readString("Data", "Missing", "dflt"), QStringLiteral("dflt"));
    EXPECT_EQ(ini.readInteger("Data", "Unknown", 7), 7);
    EXPECT_EQ(ini.keys("ports"), QStringList{"COM3"});
}

TEST(IniFile, WritesInPlaceAppendsAtSectionEndAndKeepsForeignLines) {
    support::TempWorkFolder tmp;
    tmp.write("winvirfree.ini", kIni);
    IniFile ini(tmp.file("winvirfree.ini"));
    ASSERT_TRUE(ini.load().ok());
    ini.writeString("DATA", "localtmpfiles", "/tmp/");
    ini.writeString("Data", "NewKey", "SI");
    ini.writeString("Other", "A", "1");
    ASSERT_TRUE(ini.save().ok());
    EXPECT_EQ(tmp.read("winvirfree.ini"),
              QByteArray("; installed by hand\r\n"
                         "[Data]\r\n"
                         "LocalTmpFiles=/tmp/\r\n"
                         "Quoted=\"  spaced  \"\r\n"
                         "Unknown=keep me\r\n"
                         "NewKey=SI\r\n"
                         "\r\n"
                         "[Ports]\r\n"
                         "COM3=/dev/ttyUSB0\r\n"
                         "[Other]\r\n"
                         "A=1\r\n"));
}

TEST(IniFile, MissingFileIsEmptyAndIsCreated) {
    support::TempWorkFolder tmp;
    IniFile ini(tmp.file("x.ini"));
    ASSERT_TRUE(ini.load().ok());
    EXPECT_TRUE(ini.sections().isEmpty());
    ini.writeString("Data", "CurrentVertion", "01.15.05");
    ASSERT_TRUE(ini.save().ok());
    EXPECT_EQ(tmp.read("x.ini"), QByteArray("[Data]\r\nCurrentVertion=01.15.05\r\n"));
}

TEST(IniFile, FindsTheFirstMatchAndStillFindsItAfterLinesAreAddedOrTaken) {
    support::TempWorkFolder tmp;
    tmp.write("winvirfree.ini",
              "Key=before every section\r\n"
              "[Data]\r\n"
              "A=1\r\n"
              "a=2\r\n"
              "K=plain\r\n"
              "\xC4=umlaut\r\n"
              "\r\n"
              "[data]\r\n"
              "B=in the second one\r\n"
              "[Other]\r\n"
              "X=1\r\n");
    IniFile ini(tmp.file("winvirfree.ini"));
    ASSERT_TRUE(ini.load().ok());
    EXPECT_EQ(ini.readString("Data", "a"), QStringLiteral("1"));
    EXPECT_EQ(ini.readString("DATA", "B", "-"), QStringLiteral("-"));  // only the first section of a name is read
    EXPECT_EQ(ini.readString("Data", "Key", "-"), QStringLiteral("-"));
    EXPECT_EQ(ini.readString("data", QString::fromUtf16(u"\u00E4")), QStringLiteral("umlaut"));
    // A Kelvin sign is a k without regard to case, whichever side holds it.
    EXPECT_EQ(ini.readString("Data", QString::fromUtf16(u"\u212A")), QStringLiteral("plain"));
    ini.writeString("Other", QString::fromUtf16(u"\u212Aey"), "kelvin");
    EXPECT_EQ(ini.readString("other", "KEY"), QStringLiteral("kelvin"));
    ini.deleteKey("Other", "key");

    // Every line after one added or taken moves; each read after finds its own line still.
    ini.writeString("Data", "New", "n");
    ini.deleteKey("data", "A");
    EXPECT_EQ(ini.readString("Data", "a"), QStringLiteral("2"));
    ini.writeString("Other", "x", "2");
    ini.writeString("Data", "a", "3");
    EXPECT_EQ(ini.keys("Data"), (QStringList{"a", "K", QString::fromUtf16(u"\u00C4"), "New"}));
    ASSERT_TRUE(ini.save().ok());
    EXPECT_EQ(tmp.read("winvirfree.ini"),
              QByteArray("Key=before every section\r\n"
                         "[Data]\r\n"
                         "a=3\r\n"
                         "K=plain\r\n"
                         "\xC4=umlaut\r\n"
                         "New=n\r\n"
                         "\r\n"
                         "[data]\r\n"
                         "B=in the second one\r\n"
                         "[Other]\r\n"
                         "X=2\r\n"));
}
