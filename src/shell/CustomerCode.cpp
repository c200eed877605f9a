#include "shell/CustomerCode.h"

#include "platform/TextFile.h"
#include "shell/Edition.h"
#include "shell/ProgramSettings.h"

#include <QtCore/QFile>

namespace shell {

QString readMachineCodeFiles(const platform::WorkFolder& folder) {
    const auto vol = platform::readFirstLineLimited(folder.find(QStringLiteral("vol.def")), 8);
    if (vol.ok()) return vol.value().left(4);
    QFile desk(folder.find(QStringLiteral("virdesk.def")));
    if (desk.open(QIODevice::ReadOnly)) {
        // A template shorter than the code pair counts its missing bytes as zero.
        const QByteArray pair = desk.read(2).leftJustified(2, '\0');
        const int code = static_cast<unsigned char>(pair[0]) * 100 + static_cast<unsigned char>(pair[1]);
        return QString::number(code).left(4);
    }
    const auto cod = platform::readFirstLineLimited(folder.find(QStringLiteral("vireo.cod")), 8);
    if (cod.ok()) return cod.value();
    return QString::fromLatin1(kNoMachineCode);
}

SettledCode settleMachineCode(const QString& fileCode, const QString& editionName, bool forceHD,
                              const QString& fluvexCM, const QString& codCliente) {
    SettledCode s{fileCode, settleEditionByCode(editionName, fileCode, forceHD)};
    if (isCloudBoxEdition(s.editionName))
        s.machineCode = fluvexCM != QLatin1String(kNoMachineCode) ? fluvexCM : codCliente;
    return s;
}

CopyrightTitles buildCopyrightTitles(const platform::WorkFolder& folder, const QString& programVersionTitle) {
    CopyrightTitles t;
    const auto custom = platform::readFirstLineLimited(folder.find(QStringLiteral("vireo.cop")), 48);
    t.customCopyright = custom.ok();
    t.copyrightText = custom.ok() ? custom.value() : QString::fromLatin1(kBuiltInCopyright);
    t.reportTitleLine = (programVersionTitle + QStringLiteral(" - ") + t.copyrightText).left(80);
    return t;
}

QString windowCaption(const QString& caption, const QString& machineCode, const platform::SystemInfo& system) {
    return caption + QStringLiteral(" r.") + QString::fromLatin1(ProgramSettings::kVersion) + QStringLiteral(" (") +
           machineCode + QStringLiteral(") ") + system.stationTag();
}

}  // namespace shell
