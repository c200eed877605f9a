#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>


namespace app {

// The program-wide state that every part of winvirfree reads: created with its start values before the first
// window, filled by the main window's start-up, read and written on the main thread only. One instance lives in
// the application context; nothing here is global.
struct AppState {
    QString editionName = QStringLiteral("Vireo");
    QString userLevel = QStringLiteral("ADMIN");
    QString machineCode;
    // The link choices (connection string, speeds, modem port and set-up string) have one holder: the controller
    // link's settings, `AppContext::protocol().settings()`.
    QString deskReaderKind;
    // Titles: the edition's product name and version, the copyright line, the first line of reports.
    QString programVersionTitle;
    QString copyrightText;
    QString reportTitleLine;
    bool customCopyright = false;
    // The calibration table as one SMS command line, prepared by the device terminal for the SMS window.
    QString smsTableText;
    // vireo.sec was present at start: the start-up lock is armed.
    bool startupLockArmed = false;
    QString localeDecimalSeparator = QStringLiteral(".");
    QString knownReceiverOwner;
    QString usrFilePath;
    // Settings value VirPassButton ("SI" turns the pass-device averages on); the settings step fills it.
    QString virPassButton = QStringLiteral("NO");

    // The shared name lists, one entry a line of their file, without line ends.
    QStringList vehicleList;         // auto.txt
    QStringList driverList;          // auti.txt
    QStringList restrictedUserList;  // us.lmt
    QStringList jobList;             // commesse.txt
    QStringList mobileTankList;      // cistmobili.txt (read only; the external refuellings and statistics load it)

    // The tank register window's tank and the level check the tank-history report starts from.
    int selectedTankNumber = 0;
    int referenceLevelCheckIndex = -1;
    // `AskInitialStockFlag`: the next tank-history report asks for its initial stock (the register's report
    // button pressed with the right mouse button).
    bool askInitialStock = false;
};

}  // namespace app
