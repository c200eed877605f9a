/*
 * These tests drive ProgramSettings against real ini files in a temporary folder and compare both
 * the held members and the bytes on disk. The usual path is to build the object, load, change
 * members and save; a second object on the same folder then shows what really reached the file, or
 * plays another station sharing it. Together they fix the file's format, the conversion of stored
 * values, and the rule that a save merges this run's changes into the file as it stands. The
 * remaining tests cover values derived from the settings: the temporary folder, the vehicle range
 * and the version check that runs after a load.
 */
#include "shell/ProgramSettings.h"

#include "platform/IniFile.h"
#include "platform/PrivateFolder.h"
#include "platform/TextFile.h"

#include "Printing.h"
#include "TestServices.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

using shell::ProgramSettings;

namespace {

// Given to the constructor, this address becomes the default of HostZubox, as the fresh file below
// shows.
const QString kCloud = QStringLiteral("http://cloud.test/servlet/");

// Building the object leaves the members at their defaults; a test that wants the file's values
// must call load itself.
ProgramSettings settingsIn(const support::TempWorkFolder& tmp) {
    return ProgramSettings(ProgramSettings::pathFor(tmp.folder(), QStringLiteral("WinVirFree")), kCloud);
}

// The last line gets its line end too, as in the file that save writes.
QByteArray crlf(QStringList lines) { return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1(); }

}  // namespace

// A missing file is no error for load: it leaves the defaults, and the first save writes them all
// out.
TEST(ProgramSettings, FreshFolderWritesEveryKeyInOrderWithItsDefault) {
    support::TestServices s;
    ProgramSettings settings = settingsIn(s.tmp);
    ASSERT_TRUE(settings.load(s.tmp.folder()).ok());
    ASSERT_TRUE(settings.save().ok());

    // The order and the spelling are the file's format, odd spellings such as CurrentVertion
    // included, and the blanks ending Unit, UniCorta and UniKm belong to the values.
    const QStringList keys = {
        "[Data]",
        "ProxyAuto=1", "ProxyHost=", "ProxyPort=80", "ProxyPw=", "ProxyUser=", "esterniDalNum=90", "UltimoID=0",
        "AutKey=", "CodCliente=0000", "HostZubox=" + kCloud, "ServerSinc=NO", "StoricoCist=NO", "TerminalCom=COM1",
        "fluvexCM=0000", "FluvexUltimoID=0", "autotaraturaX10=NO", "Unit=Litri ", "UniCorta=L. ",
        "UniChilom=Chilometri", "UniKm=Km ", "litri100km=NO", "hd=Vireo", "ultimaCkVersione=01.15.05", "UserKm=NO",
        "UserAnagrafica=NO", "UserModifica=NO", "UserVireoOnLine=NO", "IntestazioneXLS=NO", "EditorTracciati=NO",
        "SrvSyncVisible=NO", "FullPeriod=NO", "VOLserver=NO", "Wizard=SI",
        "LocalTmpFiles=C:\\tmp\\",  // every account sharing the file reads it as its own folder
        "forceHD=NO", "AutistiLimitePompe=NO", "LanRXtimeoutMilli=3000", "LanCharTimeoutMilli=300",
        "CurrentVertion=01.15.05", "InfoStoricoCisterne=SI", "InfoImportaEsterni=SI", "VirPassButton=NO",
        "UIDlist=NO", "intestaReport=", "soloPompa=", "ricercaRfid=NO", "dalMezzo=", "alMezzo=", "consumoMax=50",
        "autoScarico=NO", "registroSpagna=NO", "doppiWarning=NO",
    };
    ASSERT_EQ(keys.size(), 53);  // the header and 52 keys
    // The comparison is byte for byte, so a key added, moved or respelled in the program must be
    // changed in the list above as well.
    EXPECT_EQ(s.tmp.read("winvirfree.ini"), crlf(keys));
    EXPECT_EQ(settings.localTmpFiles, ProgramSettings::defaultLocalTmpFiles());

    // A file that the installation shares with a group stays shared.
    const auto shared = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser |
                        QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther;
    // The User flags repeat the Owner ones because QFile::permissions reports both for a file of
    // the running account; without them the comparison below would fail.
    ASSERT_TRUE(QFile::setPermissions(s.tmp.file("winvirfree.ini"), shared));
    // A member has to change for the next save to have something to write, since an unchanged run
    // leaves the file alone.
    settings.proxyPw = QStringLiteral("segreta");
    ASSERT_TRUE(settings.save().ok());
    EXPECT_EQ(QFile::permissions(s.tmp.file("winvirfree.ini")), shared);
    EXPECT_TRUE(s.tmp.read("winvirfree.ini").contains("\r\nProxyPw=segreta\r\n"));
}

TEST(ProgramSettings, ConvertsWhatItReadsAndWritesBackTheHeldValue) {
    support::TestServices s;
    // The upper case name checks that an existing file is found whatever its case, and the
    // sections around [Data] check that a save carries them along.
    s.tmp.write("WINVIRFREE.INI",
                "; kept\r\n[Ports]\r\nCOM3=/dev/ttyUSB0\r\n\r\n[Data]\r\n"
                "LanRXtimeoutMilli=abc\r\nLanCharTimeoutMilli= 450 \r\nconsumoMax=\r\n"
                "forceHD=si\r\nlitri100km=SI\r\nProxyAuto=yes\r\nunit=Gal\r\nUniChilom=Miglia\r\n"
                "doppiWarning=SI\r\nUserKm=si\r\nbuttonLAN=SI\r\nLocalTmpFiles=.\\\r\n\r\n[Other]\r\nx=1\r\n");
    ProgramSettings settings = settingsIn(s.tmp);
    ASSERT_TRUE(settings.load(s.tmp.folder()).ok());

    // A number that does not parse falls back to its default: abc gives 3000 and the empty
    // consumoMax gives 50, while the blanks around 450 are ignored.
    EXPECT_EQ(settings.lanRXtimeoutMilli, 3000);
    EXPECT_EQ(settings.lanCharTimeoutMilli, 450);
    EXPECT_EQ(settings.consumoMax, 50);
    // For a yes/no flag just the exact SI counts as on: si in lower case reads as off, while
    // litri100km=SI reads as on.
    EXPECT_FALSE(settings.forceHD);
    EXPECT_TRUE(settings.litri100km);
    // ProxyAuto is stored as 1 and not as SI, and yes is not taken for it.
    EXPECT_FALSE(settings.proxyAuto);
    // The unit gets a blank after it, ready to stand before other text; UniChilom gets none.
    EXPECT_EQ(settings.unit, "Gal ");
    EXPECT_EQ(settings.uniChilom, "Miglia");
    EXPECT_EQ(settings.userKm, "si");  // a "SI"/"NO" text keeps whatever it holds
    EXPECT_EQ(settings.buttonLAN, "SI");
    EXPECT_EQ(settings.localTmpFiles, "./");

    // The keys the file holds, which this run did not change, stay as the file spells them; the ones it lacks are
    // written with their held values, and a key the run changes takes the program's spelling.
    settings.litri100km = false;
    ASSERT_TRUE(settings.save().ok());
    const QByteArray written = s.tmp.read("WINVIRFREE.INI");
    EXPECT_FALSE(s.tmp.exists("winvirfree.ini"));  // the file keeps its spelling
    // The lacking keys go in after the last one of [Data], not at the end of the file, where they
    // would fall under [Other]. ProxyAuto is first in the program's order but is already in the
    // file, so ProxyHost leads them.
    EXPECT_TRUE(written.startsWith("; kept\r\n[Ports]\r\nCOM3=/dev/ttyUSB0\r\n\r\n[Data]\r\n"
                                   "LanRXtimeoutMilli=abc\r\nLanCharTimeoutMilli= 450 \r\nconsumoMax=\r\n"
                                   "forceHD=si\r\nlitri100km=NO\r\nProxyAuto=yes\r\nunit=Gal\r\nUniChilom=Miglia\r\n"
                                   "doppiWarning=SI\r\nUserKm=si\r\nbuttonLAN=SI\r\nLocalTmpFiles=.\\\r\n"
                                   "ProxyHost=\r\nProxyPort=80\r\n"))
        << written.toStdString();
    EXPECT_TRUE(written.endsWith("\r\n[Other]\r\nx=1\r\n"));

    // The blank after a unit is dropped again on the next read.
    ProgramSettings again = settingsIn(s.tmp);
    ASSERT_TRUE(again.load(s.tmp.folder()).ok());
    EXPECT_EQ(again.unit, "Gal ");
    // UniKm was lacking, so the save wrote it with its blank; reading it back must give one blank
    // and not two.
    EXPECT_EQ(again.uniKm, "Km ");
}

// Guards the link between member and key: a new setting belongs in these lists, or a key read into
// the wrong member would go unnoticed.
TEST(ProgramSettings, EveryKeyRoundTripsToItsOwnValue) {
    support::TestServices s;
    ProgramSettings out = settingsIn(s.tmp);
    // The texts all differ from one another, so two members swapped between their keys come back
    // wrong. The values must also survive the conversions of load, which is why the units that get
    // a blank end in one and the folder ends in a slash.
    std::vector<std::pair<QString ProgramSettings::*, QString>> texts = {
        {&ProgramSettings::proxyHost, "h"}, {&ProgramSettings::proxyPort, "8080"}, {&ProgramSettings::proxyPw, "pw"},
        {&ProgramSettings::proxyUser, "u"}, {&ProgramSettings::ultimoId, "77"}, {&ProgramSettings::autKey, "K"},
        {&ProgramSettings::codCliente, "1234"}, {&ProgramSettings::hostZubox, "z/"}, {&ProgramSettings::fluvexCM, "4321"},
        {&ProgramSettings::fluvexUltimoId, "9"}, {&ProgramSettings::autoScarico, "SI"}, {&ProgramSettings::hd, "Tesk"},
        {&ProgramSettings::ultimaCkVersione, "v"}, {&ProgramSettings::ricercaRfid, "SI1"},
        {&ProgramSettings::localTmpFiles, "/srv/t/"}, {&ProgramSettings::uidList, "SI2"},
        {&ProgramSettings::soloPompa, "03"}, {&ProgramSettings::virPassButton, "SI3"},
        {&ProgramSettings::unit, "Gal "}, {&ProgramSettings::uniCorta, "G. "}, {&ProgramSettings::uniChilom, "Mi"},
        {&ProgramSettings::uniKm, "M "}, {&ProgramSettings::doppiWarning, "SI4"}, {&ProgramSettings::intestaReport, "T"},
        {&ProgramSettings::intestazioneXLS, "SI5"}, {&ProgramSettings::dalMezzo, "1"}, {&ProgramSettings::alMezzo, "2"},
        {&ProgramSettings::registroSpagna, "SI6"}, {&ProgramSettings::wizard, "NO7"}, {&ProgramSettings::userKm, "a"},
        {&ProgramSettings::userAnagrafica, "b"}, {&ProgramSettings::userModifica, "c"},
        {&ProgramSettings::userVireoOnLine, "d"}, {&ProgramSettings::terminalCom, "COM4"},
        {&ProgramSettings::autistiLimitePompe, "e"}, {&ProgramSettings::serverSinc, "f"},
        {&ProgramSettings::esterniDalNum, "80"}, {&ProgramSettings::editorTracciati, "g"},
        {&ProgramSettings::infoStoricoCisterne, "NO1"}, {&ProgramSettings::infoImportaEsterni, "NO2"},
        {&ProgramSettings::storicoCist, "i"},
    };
    // These flags are off by default, so reading true back proves that they were stored.
    const std::vector<bool ProgramSettings::*> flags = {
        &ProgramSettings::forceHD, &ProgramSettings::volServer, &ProgramSettings::litri100km,
        &ProgramSettings::fullPeriod, &ProgramSettings::autotaraturaX10, &ProgramSettings::srvSyncVisible,
    };
    for (const auto& [m, v] : texts) out.*m = v;
    for (auto m : flags) out.*m = true;
    // This flag is on by default, so false is the value that proves something; that keeps it out
    // of the list above.
    out.proxyAuto = false;
    out.lanRXtimeoutMilli = 1;
    out.lanCharTimeoutMilli = 2;
    out.consumoMax = 3;
    ASSERT_TRUE(out.save().ok());

    // A second object starts from the defaults, so what it holds after load can have come just
    // from the file.
    ProgramSettings in = settingsIn(s.tmp);
    ASSERT_TRUE(in.load(s.tmp.folder()).ok());
    for (const auto& [m, v] : texts) EXPECT_EQ(in.*m, v);
    for (auto m : flags) EXPECT_TRUE(in.*m);
    EXPECT_FALSE(in.proxyAuto);
    EXPECT_EQ(in.lanRXtimeoutMilli, 1);
    EXPECT_EQ(in.lanCharTimeoutMilli, 2);
    EXPECT_EQ(in.consumoMax, 3);
    // No member was set for this: save itself records the program's version under CurrentVertion.
    EXPECT_EQ(in.recordedVersion(), "01.15.05");
}

TEST(ProgramSettings, TemporaryFolderValuesAsThisPlatformUsesThem) {
    const QString def = ProgramSettings::defaultLocalTmpFiles();
    EXPECT_EQ(def, platform::privateFolderPath());
    // The stored form of the working folder keeps its meaning and merely changes its separator.
    EXPECT_EQ(ProgramSettings::localTmpFromStored(".\\"), "./");
    EXPECT_EQ(ProgramSettings::localTmpFromStored(QDir::tempPath() + "/winvirfree/"), def);  // shared by earlier builds
    // Mixed separators all become slashes, so a path set by hand for this platform is kept.
    EXPECT_EQ(ProgramSettings::localTmpFromStored("/srv\\wvf\\"), "/srv/wvf/");
    // A path with a drive letter, in either case, names nothing on this platform and gives the
    // default folder. That lets one shared file serve stations on both systems.
    EXPECT_EQ(ProgramSettings::localTmpFromStored("C:\\tmp\\"), def);
    EXPECT_EQ(ProgramSettings::localTmpFromStored("d:\\report\\"), def);
}

TEST(ProgramSettings, FiscalRegisterProgramTurnsTwoDefaultsOnButTheFileWins) {
    support::TestServices s;
    // The program's mere presence counts: an empty file with this name is enough.
    s.tmp.write("FISCALOG.EXE", "");
    ProgramSettings settings = settingsIn(s.tmp);
    ASSERT_TRUE(settings.load(s.tmp.folder()).ok());
    EXPECT_EQ(settings.autoScarico, "SI");
    EXPECT_EQ(settings.registroSpagna, "SI");

    s.tmp.write("winvirfree.ini", "[Data]\r\nautoScarico=NO\r\n");
    // The same object loads again, now with a file. The stored NO wins for autoScarico, while
    // registroSpagna, which the file lacks, still gets the default that the program's presence
    // turns on.
    ASSERT_TRUE(settings.load(s.tmp.folder()).ok());
    EXPECT_EQ(settings.autoScarico, "NO");
    EXPECT_EQ(settings.registroSpagna, "SI");
}

TEST(ProgramSettings, VehicleRangeOfTheHistoryFilters) {
    struct Case {
        const char* from;
        const char* to;
        // Empty when there is no range to apply, which happens as soon as either end is blank.
        std::optional<std::pair<QString, QString>> fields;
    };
    // The fields match adding 10000 and taking the four characters after the first: 12 gives 10012
    // and so 0012. An end that is not a number counts as 0000 for the start and 9999 for the
    // finish. In the last case 2147483647 gives 2147493647, hence 1474, which needs a sum wider
    // than 32 bits.
    const Case cases[] = {
        {"12", "", std::nullopt},
        {"", "40", std::nullopt},
        {"12", "340", std::make_pair(QString("0012"), QString("0340"))},
        {"12", "x", std::make_pair(QString("0012"), QString("9999"))},
        {"abc", "7", std::make_pair(QString("0000"), QString("0007"))},
        // The sum as written, however near the largest whole number: never the other number it would wrap to.
        {"2147483647", "2147480000", std::make_pair(QString("1474"), QString("1474"))},
    };
    support::TestServices s;
    ProgramSettings settings = settingsIn(s.tmp);
    // One object serves all the cases, because the range is worked out from the members at the
    // call and needs neither load nor save.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + "-" + c.to);
        settings.dalMezzo = c.from;
        settings.alMezzo = c.to;
        EXPECT_EQ(settings.vehicleRange(), c.fields);
    }
}

TEST(ProgramSettings, VersionCheckNoticeOverridesAndEndRequest) {
    struct Case {
        const char* name;
        // Empty stands for no file at all, not for an empty file.
        QByteArray ini;
        bool notice;
        // Whether the two language files should be gone afterwards; a new installation gets the
        // notice but keeps them.
        bool overridesDeleted;
    };
    // The last case fills a comment up to the size limit, and the section and key before it push
    // the file over. The earlier version it names would otherwise call for both the notice and the
    // deletion.
    const Case cases[] = {
        {"new installation", "", true, false},
        {"earlier version", "[Data]\r\nCurrentVertion=01.15.04\r\n", true, true},
        {"this version", "[Data]\r\nCurrentVertion=01.15.05\r\n", false, false},
        // Unread, the file says nothing of the version: no new installation, nothing deleted.
        {"file past its bound", "[Data]\r\nCurrentVertion=01.15.04\r\n" +
                                    QByteArray(int(platform::IniFile::kLargestFile), ';'), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh services for each case: an end request or a file left by one case would decide the
        // next.
        support::TestServices s;
        if (!c.ini.isEmpty()) s.tmp.write("winvirfree.ini", c.ini);
        s.tmp.write("linguadef.txt", "1=x\r\n");
        s.tmp.write("LinguaDefVol.txt", "1=y\r\n");
        ProgramSettings settings = settingsIn(s.tmp);
        // The result of load is part of the case, and checkProgramVersion must come after it,
        // because it relies on what the load found out about the file.
        EXPECT_EQ(settings.load(s.tmp.folder()).ok(), c.ini.size() <= platform::IniFile::kLargestFile);

        EXPECT_EQ(shell::checkProgramVersion(settings, s.tmp.folder(), s.dialogs, s.end), c.notice);
        // The notice asks for a restart, so the program is asked to end exactly when the notice
        // was shown.
        EXPECT_EQ(s.end.requested(), c.notice);
        EXPECT_EQ(s.dialogs.texts().size(), c.notice ? 1 : 0);
        if (c.notice) {
            EXPECT_EQ(s.dialogs.texts().value(0),
                      "\n***** PRIMA ESECUZIONE DI QUESTA NUOVA VERSIONE DEL PROGRAMMA:01.15.05 ****** \nPer favore "
                      "riavvia questo programma per l'aggiornamento dei messaggi\n\n***** NEW PROGRAM VERTION:01.15.05 "
                      "*****\n Please restart this program and reselect language!");
        }
        // Both files hold texts replaced by the user's choice of language; they go when the file
        // records an earlier version, so that old texts do not outlive the update.
        EXPECT_EQ(s.tmp.exists("linguadef.txt"), !c.overridesDeleted);
        EXPECT_EQ(s.tmp.exists("LinguaDefVol.txt"), !c.overridesDeleted);
    }
}

TEST(ProgramSettings, AFailedSaveIsReportedOnceAndLeavesTheOldFile) {
    support::TestServices s;
    // The settings file's folder is a plain file: nothing can be written there.
    s.tmp.write("blocked", "x");
    ProgramSettings settings(s.tmp.file("blocked/winvirfree.ini"), kCloud);
    // save reports through its result and shows nothing. The single box counted below therefore
    // comes from saveOrWarn, which tries the save again.
    EXPECT_FALSE(settings.save().ok());
    settings.saveOrWarn(s.services);
    // The program's text, then the file and the system's reason, also in the event log.
    ASSERT_EQ(s.dialogs.texts().size(), 1);
    const QString told = s.dialogs.texts()[0];
    EXPECT_TRUE(told.startsWith("Try - Catch WriteIniFile\n" + s.tmp.file("blocked/winvirfree.ini") + ": ")) << qPrintable(told);
    // The box's first line is the program's own text; section drops it, and the rest, the path and
    // the system's reason, must stand in the log.
    EXPECT_TRUE(platform::text::fromDisk(s.tmp.read("VIREO.LOG")).contains(told.section('\n', 1))) << qPrintable(told);

    // A file that exists but cannot be read is not replaced by one that lacks its other sections.
    ASSERT_TRUE(QDir(s.tmp.path()).mkdir("winvirfree.ini"));
    ProgramSettings onFolder = settingsIn(s.tmp);
    EXPECT_FALSE(onFolder.save().ok());
    EXPECT_TRUE(QFileInfo(s.tmp.file("winvirfree.ini")).isDir());
}

// Two stations share the file: each save puts only its own run's changes onto the file as it is then. A key both
// changed keeps the other station's value when it is a download's position, this run's when it is a setting; both
// are told, without their values.
TEST(ProgramSettings, ASaveWritesOnlyWhatItsRunChangedOntoTheFileAsItIsNow) {
    support::TestServices s;
    s.tmp.write("winvirfree.ini", "[Data]\r\nUltimoID=500\r\nFluvexUltimoID=7\r\nProxyHost=a\r\nProxyPw=vecchia\r\n"
                                  "Wizard=SI\r\nconsumoMax=50\r\nVOLserver=NO\r\n");
    // The values loaded here are the starting point of this run: later saves judge what it changed
    // against them.
    ProgramSettings here = settingsIn(s.tmp);
    ASSERT_TRUE(here.load(s.tmp.folder()).ok());

    // Another station moves both ids (its downloads), changes settings and adds a section.
    ProgramSettings other = settingsIn(s.tmp);
    ASSERT_TRUE(other.load(s.tmp.folder()).ok());
    // 11 is below the 500 in the file, so the merge cannot be a matter of keeping the larger id.
    other.ultimoId = "11";
    other.fluvexUltimoId = "8";
    other.proxyHost = "b";
    other.proxyPw = "segreta";
    other.wizard = "NO";
    other.volServer = true;
    ASSERT_TRUE(other.save().ok());
    // Added behind both objects' backs: the section survives just if the next save reads the file
    // again instead of writing out what was loaded.
    s.tmp.write("winvirfree.ini", s.tmp.read("winvirfree.ini") + "[Altro]\r\nx=1\r\n");

    here.fluvexUltimoId = "9";  // both moved it: the other station stored up to its id
    here.proxyHost = "c";       // both set it: this user's choice
    here.consumoMax = 40;       // this run alone
    ASSERT_TRUE(here.save().ok());
    const QByteArray file = s.tmp.read("winvirfree.ini");
    for (const char* line : {"UltimoID=11\r\n", "FluvexUltimoID=8\r\n", "ProxyHost=c\r\n", "ProxyPw=segreta\r\n",
                             "Wizard=NO\r\n", "consumoMax=40\r\n", "VOLserver=SI\r\n", "[Altro]\r\nx=1\r\n"})
        EXPECT_TRUE(file.contains(line)) << line << "\n" << file.toStdString();
    // The two conflicts come in the order of the keys in the file's format, ProxyHost before
    // FluvexUltimoID. UltimoID and Wizard are not told, since this run left them alone.
    const QStringList told = here.takeSaveConflicts();
    ASSERT_EQ(told.size(), 2) << told.join('\n').toStdString();
    EXPECT_EQ(told[0], "winvirfree.ini: ProxyHost cambiato anche da un'altra postazione; scritto il valore di questa");
    EXPECT_EQ(told[1], "winvirfree.ini: FluvexUltimoID cambiato anche da un'altra postazione; tenuto il valore "
                       "dell'altra postazione");
    // Taking the conflicts empties the list, so a notice is not repeated after the next save.
    EXPECT_TRUE(here.takeSaveConflicts().isEmpty());

    // The next page of either download is asked from the id the file holds.
    EXPECT_EQ(here.positionMovedElsewhere("UltimoID"), std::optional<QString>("11"));
    EXPECT_EQ(here.fluvexUltimoIdMovedElsewhere(), std::optional<QString>("8"));
    // Adopting makes 8 both the held value and the one that later changes are measured from, so it
    // no longer counts as moved and the next save has nothing to write for it.
    here.adoptFluvexUltimoId("8");
    EXPECT_EQ(here.fluvexUltimoId, "8");
    EXPECT_FALSE(here.fluvexUltimoIdMovedElsewhere());

    // A save with nothing changed since leaves the file as it is, whatever another station wrote meanwhile.
    s.tmp.write("winvirfree.ini", s.tmp.read("winvirfree.ini").replace("ProxyHost=c", "ProxyHost=d"));
    const QByteArray before = s.tmp.read("winvirfree.ini");
    ASSERT_TRUE(here.save().ok());
    EXPECT_EQ(s.tmp.read("winvirfree.ini"), before);
    EXPECT_TRUE(here.takeSaveConflicts().isEmpty());
}
