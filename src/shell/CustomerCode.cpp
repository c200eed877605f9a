#include "shell/CustomerCode.h"

#include "platform/AppendFile.h"
#include "platform/TextFile.h"
#include "shell/Edition.h"
#include "shell/ProgramSettings.h"

#include <QtCore/QFile>

namespace shell {

QString readMachineCodeFiles(const platform::WorkFolder& folder, QStringList* unread) {
    // A file that opens and then fails to read gives no code: not one made of part of it, nor a later file's.
    const auto unreadable = [unread](const platform::Error& e) {
        if (unread) unread->append(platform::unreadMessage(e));
        return QString::fromLatin1(kNoMachineCode);
    };
    // A file there that is refused (a link, not a regular file) is told as one that cannot be read: the code is not
    // silently taken from a later file, nor the default.
    const auto vol = platform::readFirstLineLimited(folder.find(QStringLiteral("vol.def")), 8);
    if (vol.ok()) return vol.value().left(4);
    if (vol.fault() != platform::Fault::FileMissing) return unreadable(vol.error());
    QFile desk(folder.find(QStringLiteral("virdesk.def")));
    if (const auto opened = platform::openForReading(desk); opened.ok()) {
        // A template shorter than the code pair counts its missing bytes as zero.
        QByteArray pair = desk.read(2);
        if (const auto read = platform::readEnd(desk); !read.ok()) return unreadable(read.error());
        pair = pair.leftJustified(2, '\0');
        const int code = static_cast<unsigned char>(pair[0]) * 100 + static_cast<unsigned char>(pair[1]);
        return QString::number(code).left(4);
    } else if (opened.fault() != platform::Fault::FileMissing) {
        return unreadable(opened.error());
    }
    const auto cod = platform::readFirstLineLimited(folder.find(QStringLiteral("vireo.cod")), 8);
    if (cod.ok()) return cod.value();
    if (cod.fault() != platform::Fault::FileMissing) return unreadable(cod.error());
    return QString::fromLatin1(kNoMachineCode);
}

SettledCode settleMachineCode(const QString& fileCode, const QString& editionName, bool forceHD,
                              const QString& fluvexCM, const QString& codCliente) {
    SettledCode s{fileCode, settleEditionByCode(editionName, fileCode, forceHD)};
    if (isCloudBoxEdition(s.editionName))
        s.machineCode = fluvexCM != QLatin1String(kNoMachineCode) ? fluvexCM : codCliente;
    return s;
}

CopyrightTitles buildCopyrightTitles(const platform::WorkFolder& folder, const QString& programVersionTitle,
                                     QStringList* unread) {
    CopyrightTitles t;
    const auto custom = platform::readFirstLineLimited(folder.find(QStringLiteral("vireo.cop")), 48);
    if (unread && !custom.ok() && custom.fault() != platform::Fault::FileMissing)
        unread->append(platform::unreadMessage(custom.error()));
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
