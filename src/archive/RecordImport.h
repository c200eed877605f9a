#pragma once

#include "messages/MessageTable.h"
#include "shell/Services.h"

#include <QtCore/QString>

namespace archive {

// Copies archive lines from a saved file (an export *.vir, or VIREO.DAT) back into the archive: appended
// to VIREO.SAV, and VIREO.ULT holds exactly them afterwards.
class RecordImport {
public:
    RecordImport(shell::Services& services, const messages::MessageTable& messages)
        : m_services(services), m_messages(messages) {}

    // The history panel's import button: asks for the file, imports it, tells the user.
    void run();
    // Imports one file; every message goes through the dialogs. False when nothing could be imported.
    bool importFile(const QString& path);

    static constexpr const char* kFilter = "Rifornimenti salvati (*.vir *.VIR);;Archivio di salvataggio (*.dat *.DAT)";

private:
    shell::Services& m_services;
    const messages::MessageTable& m_messages;
};

}  // namespace archive
