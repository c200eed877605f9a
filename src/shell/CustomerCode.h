#pragma once

#include "platform/System.h"
#include "platform/WorkFolder.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace shell {

// The installation's customer code `MachineCode` from its files: vol.def (the online code: the first four
// characters of its first line), else the code pair of the card template virdesk.def (byte 0 x 100 + byte 1, as
// a number without leading zeros, at most four characters), else vireo.cod (its first line, up to eight
// characters, as stored), else "0000". Only the first file that opens counts, whatever it holds; one that opens and
// then cannot be read gives "0000", and its path and the system's reason go to `unread` when given.
QString readMachineCodeFiles(const platform::WorkFolder& folder, QStringList* unread = nullptr);
inline constexpr const char* kNoMachineCode = "0000";

struct SettledCode {
    QString machineCode;
    QString editionName;
};

// The second pass: the Tesk range once more (unless forced), then in the cloud-box editions the online code
// `fluvexCM` (when not "0000") or the typed customer code `CodCliente` instead of the file code.
SettledCode settleMachineCode(const QString& fileCode, const QString& editionName, bool forceHD,
                              const QString& fluvexCM, const QString& codCliente);

// The copyright line and the report title line.
struct CopyrightTitles {
    QString copyrightText;
    QString reportTitleLine;
    bool customCopyright = false;
};

// vireo.cop's first line (up to 48 characters, a line end after a shorter line kept) when the file opens, else
// the built-in line; the report title is the version title, " - " and that line, cut to 80 characters. A vireo.cop
// that cannot be read gives the built-in line, and its path and the system's reason go to `unread` when given.
CopyrightTitles buildCopyrightTitles(const platform::WorkFolder& folder, const QString& programVersionTitle,
                                     QStringList* unread = nullptr);
inline constexpr const char* kBuiltInCopyright = "(C) 2003-2024 Vireo - All rights reserved";

// The main window's caption: the edition's caption, " r." and the version, the customer code in brackets, and
// the station (user "-" computer).
QString windowCaption(const QString& caption, const QString& machineCode, const platform::SystemInfo& system);

}  // namespace shell
