#pragma once

#include "messages/NationalSettings.h"

#include <QtCore/QObject>

class QAbstractButton;
class QListWidget;

namespace messages {

// Wires the main window's language button SpeedButtonLingua and its three lists ListBoxLingua, ListBoxUnit and
// ListBoxLitri100 to the choices. The lists start hidden; the unit list gets its five fixed items when empty.
class NationalSettingsControls : public QObject {
public:
    NationalSettingsControls(NationalSettings& choices, QAbstractButton& button, QListWidget& languages,
                             QListWidget& units, QListWidget& consumption, QObject* parent = nullptr);

    // SpeedButtonLinguaClick: hides the three lists when they show; otherwise fills the language and consumption
    // lists afresh and shows all three, nothing preselected.
    void toggle();

private:
    NationalSettings& m_choices;
    QListWidget& m_languages;
    QListWidget& m_units;
    QListWidget& m_consumption;
};

}  // namespace messages
