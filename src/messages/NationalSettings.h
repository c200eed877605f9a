#pragma once

#include "messages/MessageTable.h"
#include "messages/Units.h"
#include "platform/Dialogs.h"
#include "platform/System.h"
#include "platform/WorkFolder.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace messages {

// The language, unit and consumption choices of the main window. A language or unit change takes effect at the
// next start, because the message table is built only at start: both show message 380 and ask the program to end.
class NationalSettings {
public:
    NationalSettings(const platform::WorkFolder& folder, platform::Dialogs& dialogs, platform::EndRequest& end,
                     const MessageTable& table, UnitSettings& settings);

    // Every normal file matching "*.lin" in the working folder (any letter case), by name.
    QStringList languageFiles() const;
    // The two consumption items built from the units held now.
    QStringList consumptionItems() const;

    // Copies the chosen language file, as text, over linguadef.txt. A file that cannot be read leaves
    // linguadef.txt empty (the next start is Italian) and shows message 3, as does a failed write.
    void chooseLanguage(const QString& fileName);
    // Sets the four unit names from the columns of one of unitItems(). Units that would not be kept are not set:
    // message 88 with the file and the reason, and the program goes on.
    void chooseUnits(const QString& item);
    // Item 1 is volume per 100 distance units, item 0 distance per volume; shows the chosen text, no restart.
    void chooseConsumption(int item);

private:
    void restart();
    const platform::WorkFolder& m_folder;
    platform::Dialogs& m_dialogs;
    platform::EndRequest& m_end;
    const MessageTable& m_table;
    UnitSettings& m_settings;
};

}  // namespace messages
