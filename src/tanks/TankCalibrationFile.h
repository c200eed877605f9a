#pragma once

#include "messages/MessageTable.h"
#include "shell/Services.h"

#include <QtCore/QStringList>

#include <functional>

namespace tanks {

// The tank window's calibration-table button: lists the tank's table file tabellaNN.txt, offers to import one
// from any text file when there is none or it is damaged, and asks whether to keep or delete it.
class TankCalibrationFile {
public:
    TankCalibrationFile(const shell::Services& services, const messages::MessageTable& messages)
        : m_services(services), m_messages(messages) {}

    // Runs the button for `tank` (1 to 99): the window's memo lines as they stand at the end. Only a table that
    // loaded is listed, never a half-read one. `show` gets the memo lines each time they change, before any box
    // that follows: a question is asked over what it asks about.
    QStringList run(int tank, const std::function<void(const QStringList&)>& show = {});

private:
    QString text(int n) const { return m_messages.text(n); }
    int ask(int textNo, int captionNo) const;

    const shell::Services& m_services;
    const messages::MessageTable& m_messages;
};

}  // namespace tanks
