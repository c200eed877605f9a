#pragma once

#include "archive/ReportState.h"
#include "messages/MessageTable.h"
#include "shell/ProgramSettings.h"
#include "shell/Services.h"
#include "tanks/PumpAssignment.h"
#include "tanks/TankRegister.h"

#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTime>

#include <functional>

namespace tanks {

// The main window's history period, which the register window keeps while it is shown.
struct HistoryPeriod {
    QDate from;
    QTime fromTime;
    QDate to;
    QTime toTime;
};

// What the register window hands to the tank-history report (built above this layer).
struct TankReportRequest {
    int tank = 0;                  // `SelectedTankNumber`
    int referenceIndex = -1;       // `ReferenceLevelCheckIndex`, an index of `registerLines`
    QStringList registerLines;     // the register as it stands, probe notes included
    QDate reportFrom, reportTo;
    QString tankListText;          // "NN,name"
    bool totalsOnly = false;
    bool hidePlates = false;
    bool hideNames = false;
};

// What the register window and its notice borrow from the program.
struct TankRegisterContext {
    shell::Services& services;
    const messages::MessageTable& messages;
    shell::ProgramSettings& settings;
    TankRegister& reg;
    const PumpAssignment& pumps;
    int& selectedTankNumber;
    int& referenceLevelCheckIndex;
    std::function<QString()> userLevel;
    std::function<QString()> decimalSeparator;
    // The main window: its history period and whether it takes input.
    std::function<HistoryPeriod()> mainPeriod;
    std::function<void(const HistoryPeriod&)> setMainPeriod;
    std::function<void(bool)> setMainEnabled;
    // The address of the register's documentation, on the maker's web host.
    std::function<QString()> documentationUrl;
    // Shows the register notice (TFormInfo) without waiting for it.
    std::function<void()> showRegisterNotice;

    // The tank reports: the report window's text and kind, `AskInitialStockFlag`, and what lies above.
    archive::ReportState& report;
    bool& askInitialStock;
    std::function<QString()> editionName;
    std::function<QString()> mainCaption;
    std::function<void(bool)> setReportWizardEnabled;
    std::function<void()> showCloudReportButton;
    // The main window's history controls for the tank report: chronological refuellings only, and the pump field
    // (two blanks for every pump of the tank, or the single pump, which also locks the pump list).
    std::function<void(const QString& pumpField, bool lockPumpList)> prepareMainHistory;
    // `BuildTankHistoryReport` over vireo.sav, with the main window's history controls as they now stand.
    std::function<void(const TankReportRequest&)> runTankHistoryReport;
};

}  // namespace tanks
