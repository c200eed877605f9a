#pragma once

#include "archive/ReportView.h"
#include "messages/MessageTable.h"
#include "shell/Services.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

class QWidget;
class TFormAspetta;
class TFormConvertiEsterni;

namespace external {

// What the import of an external refuelling file borrows from the program: the layout window whose fields
// convert the file, the wait window, the report window that previews the run, and the main window's parts.
struct ImportRunContext {
    shell::Services& services;
    const messages::MessageTable& messages;
    QString settingsPath;  // the settings file: section "InfoBox" keeps the notice's "don't show again"
    TFormConvertiEsterni& layouts;
    TFormAspetta& wait;
    archive::ReportView& report;
    QWidget& mainWindow;
    QStringList& mobileTankList;           // `MobileTankList`, reloaded from cistmobili.txt before the preview
    std::function<void()> reloadRegistry;  // the vehicle registry window reloads auto.txt
    std::function<void()> showLastData;    // the last acquired data in the report window, wizard disabled
};

// `ButtonImportaRifEsterniClick`: one run of the import, from the choice of layout and file to the records
// appended to the archive.
void importExternalRefuellings(const ImportRunContext& ctx);

}  // namespace external
