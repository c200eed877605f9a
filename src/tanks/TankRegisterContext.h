#pragma once

#include "messages/MessageTable.h"
#include "shell/ProgramSettings.h"
#include "shell/Services.h"
#include "tanks/PumpAssignment.h"
#include "tanks/TankRegister.h"

#include <QtCore/QDate>
#include <QtCore/QString>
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
};

}  // namespace tanks
