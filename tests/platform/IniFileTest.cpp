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
