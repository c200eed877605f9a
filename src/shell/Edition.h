#pragma once

#include "platform/WorkFolder.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace shell {

// The editions one build serves. `EditionName` is a plain text: these are the values the program sets itself;
// any other text (from the settings or hardware.txt) stays as it is and gets the layout of an unnamed edition.
namespace edition {
inline const QString kVireo = QStringLiteral("Vireo");
inline const QString kTesk = QStringLiteral("Tesk");
inline const QString kZubox = QStringLiteral("ZUBOX");
inline const QString kZuboxKdx = QStringLiteral("ZUBOX KDX");
inline const QString kTarnTq55 = QStringLiteral("TARN TQ55");
inline const QString kFluvexa = QStringLiteral("FLUVEXA");
}  // namespace edition

// The four editions made for the cloud box service (exact, case-sensitive comparison).
bool isCloudBoxEdition(const QString& editionName);

// Customer-code ranges compare texts character by character, a text that begins the other being the smaller:
// with four digits this is the numeric range, and shorter codes compare as texts ("55" lies in 5000..5999).
bool codeBetween(const QString& code, const QString& low, const QString& high);
bool isTeskCode(const QString& code);     // 5000..5999
bool isFluvexaCode(const QString& code);  // 1000..1999

// hardware.txt: its first line as read (at most 18 characters, a line end after a shorter line kept), or nothing
// when the file does not open or cannot be read (its path and the system's reason then go to `unread` when given).
std::optional<QString> readHardwareFile(const platform::WorkFolder& folder, QStringList* unread = nullptr);
inline constexpr const char* kHardwareFile = "hardware.txt";

struct EditionInputs {
    QString hd = edition::kVireo;         // settings value `hd`
    bool forceHD = false;                 // settings value `forceHD`
    QString machineCode;                  // first pass of the customer code
    std::optional<QString> hardwareLine;  // hardware.txt
    QString argument;                     // the first command-line argument as received
};

struct EditionChoice {
    QString editionName;
    bool vireoLayout = false;  // the brand layout, else the named-edition layout
};

// The edition choice at start: the settings value, the two customer-code ranges (unless forced), hardware.txt,
// then the argument's keyword, which also decides between the two layouts.
EditionChoice chooseEdition(const EditionInputs& in);

// The late correction after the second customer-code pass: a Tesk code turns any edition into "Tesk" unless
// the edition is forced. The layout is not redone.
QString settleEditionByCode(const QString& editionName, const QString& machineCode, bool forceHD);

// `ProgramVersionTitle`: the product name, " r." and the program version, at most 79 characters (a long
// unnamed edition text is cut at the end, the version suffix kept).
QString programVersionTitle(const QString& productName);
inline constexpr int kProgramVersionTitleMax = 79;

}  // namespace shell
