# Unity build: each target compiles its files in batches, eight to a compilation, so that the few hundred thousand
# lines of Qt, GoogleTest and the standard library that every file includes are read once a batch rather than
# once a file (they are most of a file's compile time). -DWVF_UNITY=OFF compiles every file on its own.
#
# A batch is one translation unit: what a file keeps to itself (an anonymous namespace, `static`, a macro, a
# `using namespace`) is seen by the files after it in its batch. The files below keep a helper under a name that
# another file of the same target uses for its own (`number`, `digits`, `fixture`, `attemptLines`...) or that a
# `using namespace` in another file brings in (`make`, `builtInTable`), or define a macro before their first
# include (QT_USE_QSTRINGBUILDER); they are compiled on their own, so that no call can reach another file's helper. A new file whose helper clashes with another's fails to compile as a
# redefinition: give the helper a name of its own, or add the file here.
set(wvf_unity_apart
    src/app/TFormComPortStartup.cpp src/app/CommandPanels.cpp
    src/archive/ArchiveRecordLine.cpp src/archive/TFormAnagrafica.cpp
    src/cards/DataCardDownload.cpp src/cards/CardShow.cpp src/cards/RfDeskReader.cpp
    src/companion/WebLogin.cpp src/companion/CompanionSession.cpp src/companion/CompanionService.cpp
    src/companion/RemoteTanks.cpp
    src/maintenance/TFormAbbinamento.cpp
    src/online/OnlineDownload.cpp src/online/OnlineRecordLine.cpp
    src/platform/AppendedFileReplacement.cpp
    src/reports/AveragesPass.cpp src/reports/TankHistoryReport.cpp src/reports/VirPassReport.cpp
    src/reports/RecordList.cpp src/reports/LitresCorrectionWizard.cpp
    src/shell/ProgramSettings.cpp
    src/tanks/TankCalibrationFile.cpp src/tanks/CloudLevels.cpp src/tanks/PumpAssignment.cpp
    src/tanks/GaugeProtocol.cpp src/tanks/ProbeHistory.cpp src/tanks/TableCard.cpp src/tanks/TFormCisterne.cpp
    src/tanks/TankDimensionsPanel.cpp
    tests/app/ConnectionsTest.cpp tests/app/AboutBoxTest.cpp tests/app/OnlineRequestsTest.cpp tests/app/EntryTest.cpp
    tests/app/CaptionTest.cpp tests/app/HistoryPanelTest.cpp tests/app/CardDeskTest.cpp tests/app/CloudPanelTest.cpp
    tests/archive/ArchiveFilesTest.cpp
    tests/cards/DeskReadersTest.cpp tests/cards/ProgrammingCardTest.cpp
    tests/external/ConversionTest.cpp tests/external/ImportRunTest.cpp tests/external/LayoutTest.cpp
    tests/link/IdListTest.cpp tests/link/DownloadTest.cpp tests/link/PushedRefuelTest.cpp
    tests/link/SearchModemTest.cpp
    tests/maintenance/MaintenanceWindowTest.cpp tests/maintenance/EditorTest.cpp
    tests/online/CloudCommandTest.cpp tests/online/OnlineDownloadTest.cpp tests/online/OnlineClientTest.cpp
    tests/online/ServiceContactTest.cpp tests/online/CloudDownloadTest.cpp
    tests/readerlib/DeskReaderTest.cpp tests/readerlib/CardSelectTest.cpp tests/readerlib/FrameTest.cpp
    tests/reports/TankReportOutputsTest.cpp tests/reports/AveragesPassTest.cpp
    tests/support/FileFault.cpp tests/support/CrashPoint.cpp src/platform/ChangeJournal.cpp
    tests/tanks/OnlineTankListTest.cpp tests/tanks/CalibrationFileTest.cpp
)
foreach(file ${wvf_unity_apart})
    get_filename_component(dir ${PROJECT_SOURCE_DIR}/${file} DIRECTORY)
    set_source_files_properties(${PROJECT_SOURCE_DIR}/${file} DIRECTORY ${dir} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endforeach()
# The tank register's windows and the device terminal's each bring in a `make` of their own with a using-directive:
# a batch each.
set_target_properties(tanks_windows PROPERTIES UNITY_BUILD_MODE GROUP)
set(wvf_tanks_register TFormInfo TFormStoricoCisterne TFormStoricoCisterneMovements TFormStoricoCisterneTanks
    TFormStoricoCisterneReports)
set(wvf_tanks_terminal TFormTerminalTableEditor TFormTerminal TFormTerminalConsole TFormTerminalPulse
    TFormTerminalGauge TFormTerminalGaugeSettings)
foreach(group register terminal)
    list(TRANSFORM wvf_tanks_${group} REPLACE "(.+)" "${PROJECT_SOURCE_DIR}/src/tanks/\\1.cpp")
    set_source_files_properties(${wvf_tanks_${group}} DIRECTORY ${PROJECT_SOURCE_DIR}/src/tanks
                                PROPERTIES UNITY_GROUP ${group})
endforeach()
# The reader library's exports each keep the same small helpers, and without Qt its files are quick to compile.
set_target_properties(readerlib_objects PROPERTIES UNITY_BUILD OFF)
