#pragma once

#include "platform/Result.h"

#include <QtCore/QString>

namespace app {

// "Start with the system": a desktop session's autostart entry ($XDG_CONFIG_HOME/autostart, else
// ~/.config/autostart) that starts the program in its working folder when the user logs in. Only the user's
// click writes or removes it.
class AutoStartEntry {
public:
    // The item's name as the session lists it, and the program and working folder it starts.
    AutoStartEntry(QString itemName, QString program, QString workingFolder);

    QString path() const;
    bool isEnabled() const;
    platform::Status setEnabled(bool on) const;
    // The entry's text: a desktop entry whose Exec and Path keep blanks and quotes of the paths intact.
    QByteArray entryText() const;

private:
    QString m_name;
    QString m_program;
    QString m_folder;
};

}  // namespace app
