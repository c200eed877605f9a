/*
 * Picks the edition name and layout from inputs that override one another in a fixed order, and
 * corrects the name once more when the customer code is settled. The line readHardwareFile returns
 * is one of chooseEdition's inputs, and the code ranges serve both chooseEdition and
 * settleEditionByCode. Nothing is stored here between calls.
 */
#include "shell/Edition.h"

#include "platform/TextFile.h"
#include "shell/ProgramSettings.h"

namespace shell {

bool isCloudBoxEdition(const QString& editionName) {
    return editionName == edition::kZubox || editionName == edition::kZuboxKdx ||
           editionName == edition::kTarnTq55 || editionName == edition::kFluvexa;
}

bool codeBetween(const QString& code, const QString& low, const QString& high) {
    return QString::compare(code, low, Qt::CaseSensitive) >= 0 && QString::compare(code, high, Qt::CaseSensitive) <= 0;
}

bool isTeskCode(const QString& code) {
    return codeBetween(code, QStringLiteral("5000"), QStringLiteral("5999"));
}

bool isFluvexaCode(const QString& code) {
    return codeBetween(code, QStringLiteral("1000"), QStringLiteral("1999"));
}

std::optional<QString> readHardwareFile(const platform::WorkFolder& folder, QStringList* unread) {
    const auto line = platform::readFirstLineLimited(folder.find(QString::fromLatin1(kHardwareFile)), 18);
    if (unread && !line.ok() && line.fault() != platform::Fault::FileMissing)
        unread->append(platform::unreadMessage(line.error()));
    if (!line.ok()) return std::nullopt;
    return line.value();
}

EditionChoice chooseEdition(const EditionInputs& in) {
    QString name = in.hd;
    if (!in.forceHD && isTeskCode(in.machineCode)) name = edition::kTesk;
    // A code in this range replaces just the default name: with code 1500, "Vireo" becomes
    // "FLUVEXA" but "ZUBOX" stays.
    if (!in.forceHD && isFluvexaCode(in.machineCode) && name == edition::kVireo) name = edition::kFluvexa;
    // Applied after the forceHD tests, so the file's line replaces even a forced name.
    if (in.hardwareLine) name = *in.hardwareLine;

    const QString arg = in.argument.toUpper();
    auto is = [&arg](const char* keyword) {
        return arg == QLatin1String(keyword) || arg == QLatin1Char('*') + QLatin1String(keyword);
    };
    // An unknown argument such as "X" keeps the name "Vireo" but misses this return, so it gets
    // the named-edition layout.
    if (is("VIREO") || (arg.isEmpty() && name == edition::kVireo)) return {edition::kVireo, true};

    if (is("ZUBOX"))
        name = edition::kZubox;
    else if (is("TQ55"))
        name = edition::kTarnTq55;
    else if (is("FLUVEX"))
        name = edition::kFluvexa;
    else if (is("KDX"))
        name = edition::kZuboxKdx;
    else if (is("TESK"))
        name = edition::kTesk;
    return {name, false};
}

QString settleEditionByCode(const QString& editionName, const QString& machineCode, bool forceHD) {
    return !forceHD && isTeskCode(machineCode) ? edition::kTesk : editionName;
}

QString programVersionTitle(const QString& productName) {
    const QString suffix = QStringLiteral(" r.") + QString::fromLatin1(ProgramSettings::kVersion);
    // The suffix is measured first: were it 8 characters long, the name would keep 71.
    return productName.left(kProgramVersionTitleMax - suffix.size()) + suffix;
}

}  // namespace shell
