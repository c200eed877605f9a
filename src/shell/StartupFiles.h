#pragma once

#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Result.h"
#include "platform/WorkFolder.h"
#include "shell/EventLog.h"
#include "shell/ProgramSettings.h"
#include "shell/Services.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace shell {

// The small files that start-up prepares before the message table is loaded, and the name lists it loads near
// its end.

// The most a registry or a numbered list of the program holds (auto.txt, auti.txt, listapompe.txt, commesse.txt,
// us.lmt, and the old automezzi.txt and autisti.txt a start converts): 107 bytes a line (105 characters and CR LF)
// for each of the numbers 1..9999, some 1.07 MB.
inline constexpr qint64 kRegistryLargestFile = 2 << 20;
// The tank register (storicomovimenti.txt, its shown copy, the old storicocisterne.txt a start converts): a line of
// under 100 bytes a movement, only ever added to: 8 MiB is some 90,000 movements, fifty years of five a day.
inline constexpr qint64 kTankRegisterLargestFile = 8 << 20;
// The tables of a line a pump or a tank (scartaPompe.txt, pompe.txt, prodotti.txt, sondeliv.txt): 99 lines of at
// most 18 characters with the line end, so some 2 KB; each is read a line a pump, and a longer line is none the
// program wrote.
inline constexpr qint64 kPumpTableLargestFile = 64 << 10;
inline constexpr qsizetype kPumpTableLongestLine = 17;

// Creates the temporary folder and writes test.tmp ("test") in it. When that fails, says so and uses the working
// folder ("./") for the run; the settings saved at exit keep that choice. The account's own default folder is
// checked first: one that another account owns or can write is refused (logged, told with the reason) and the
// working folder serves this run only, the settings keeping the default. False on either fallback.
bool checkTemporaryFolder(ProgramSettings& settings, platform::Dialogs& dialogs, const EventLog& log);
inline constexpr const char* kTemporaryFolderErrorText = "Temporary folder error! courrent folder set";

// Deletes timeout.txt, left by older versions (the LAN time-outs now live in the settings), and says so.
// A file that cannot be deleted is logged and told with the system's reason instead of being reported as deleted.
void removeOldTimeoutFile(const Services& services);
inline constexpr const char* kTimeoutRemovedText = "Timeout.txt deleted! New timeout add on .ini file";

// One-time conversion of the old tank register storicocisterne.txt (whole litres) into storicomovimenti.txt
// (two decimals), after the lines already there. The old file moves into BKStoMov with a time stamp instead of
// being deleted, and a log line tells how many lines were carried over and how many were not. Runs whenever the
// old file exists; on failure nothing has changed.
platform::Status migrateTankRegister(const platform::WorkFolder& folder, const platform::Clock& clock,
                                     const EventLog& log);

// One-time conversions of the old registries automezzi.txt and autisti.txt into auto.txt and auti.txt, each only
// while the new file is missing. The old files stay where they are.
platform::Status migrateVehicleRegistry(const platform::WorkFolder& folder);
platform::Status migrateDriverRegistry(const platform::WorkFolder& folder);

// The name lists that the whole program reads, one entry a line of their file, and the items of the main
// window's job and pump combo boxes (sorted, as those boxes keep them).
struct NameLists {
    QStringList vehicles;         // auto.txt
    QStringList pumps;            // listapompe.txt
    QStringList jobs;             // commesse.txt
    QStringList drivers;          // auti.txt
    QStringList restrictedUsers;  // us.lmt
    QStringList pumpItems;        // ComboBoxListaPompe
    QStringList jobItems;         // ComboBoxCommessa
    bool pumpListShown = false;   // ComboBoxListaPompe made visible once listapompe.txt was found

    // Loads the files in the program's order; a missing file leaves its list as it was. Stops at the first file
    // that cannot be read, keeping what was loaded before it.
    platform::Status load(const platform::WorkFolder& folder);
    // Puts the vehicle and driver lists in the order that lookups by number rely on.
    void sortRegistries();
};

// The order of the vehicle and driver lists (by text, without regard to case: by the code that begins each line).
bool registryLess(const QString& a, const QString& b);
void sortByText(QStringList& list);

}  // namespace shell
