#pragma once

#include <QtCore/QList>
#include <QtCore/QPoint>
#include <QtCore/QString>

#include <optional>

namespace app {

// What one control of the main window becomes in an edition; what is not given stays as it was.
struct ControlChange {
    QString control;  // objectName
    std::optional<bool> visible;
    std::optional<QString> text;
    std::optional<bool> checked;
    std::optional<QPoint> position;
};

struct EditionLayoutInputs {
    QString editionName;
    bool vireoLayout = false;
    bool buttonLan = false;            // settings value buttonLAN "SI"
    bool registroSpagna = false;       // settings value registroSpagna "SI"
    bool companionProgramPresent = false;  // the companion program found (companionProgramPath)
    bool cardButtonsShown = true;      // the start-up reader search found a reader, or did not run
    QString tagsProgrammerText;        // message 671
};

// The edition's layout of the main window: titles, logos and visible functions. Changes apply in order.
struct EditionLayout {
    std::optional<QString> applicationTitle;
    std::optional<QString> windowCaption;
    QString programVersionTitle;
    QList<ControlChange> controls;
    bool wizardOff = false;  // the settings value Wizard becomes "NO"
};

EditionLayout editionLayout(const EditionLayoutInputs& in);

}  // namespace app
