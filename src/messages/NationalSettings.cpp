#include "messages/NationalSettings.h"

#include "messages/MessageFile.h"
#include "platform/TextFile.h"

#include <QtCore/QDir>

namespace messages {

namespace {
constexpr int kError = 3;
constexpr int kSaveFailed = 88;
constexpr int kRestartNeeded = 380;
}  // namespace

NationalSettings::NationalSettings(const platform::WorkFolder& folder, platform::Dialogs& dialogs,
                                   platform::EndRequest& end, const MessageTable& table, UnitSettings& settings)
    : m_folder(folder), m_dialogs(dialogs), m_end(end), m_table(table), m_settings(settings) {}

QStringList NationalSettings::languageFiles() const {
    QDir dir(m_folder.root());
    // Name filters match without regard to case unless asked otherwise: "ENGLISH.LIN" is listed as Windows would.
    return dir.entryList({QStringLiteral("*.lin")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
}

QStringList NationalSettings::consumptionItems() const { return messages::consumptionItems(m_settings.units()); }

void NationalSettings::chooseLanguage(const QString& fileName) {
    const bool plainName = !fileName.isEmpty() && !fileName.contains(QLatin1Char('/')) &&
                           !fileName.contains(QLatin1Char('\\'));
    auto chosen = plainName ? platform::text::readAll(QDir(m_folder.root()).filePath(fileName), kLargestMessageFile)
                            : platform::Result<QString>(platform::failure(platform::Fault::FileMissing));
    // The override is replaced either way: a language that cannot be read gives the Italian texts. Copied as
    // text, every line ends with CR LF, the last one too.
    QString copy = chosen.ok() ? chosen.value() : QString();
    if (!copy.isEmpty() && !copy.endsWith(QLatin1Char('\n'))) copy += QLatin1Char('\n');
    // A file of LF line ends grows by a CR a line: a copy past the bound would be refused by the next start.
    if (const qint64 copied = platform::text::toDisk(copy).size(); copied > kLargestMessageFile) {
        chosen = platform::failure(platform::Fault::ReadFailed,
                                   QStringLiteral("%1: file troppo grande (%2 byte in copia, al massimo %3), non letto")
                                       .arg(fileName)
                                       .arg(copied)
                                       .arg(kLargestMessageFile));
        copy.clear();
    }
    const auto written = platform::text::rewrite(m_folder.find(kOverrideFileName), copy);
    // A read error, or a file refused (a link, not a regular file), is told with the file and the reason, then the
    // usual error box.
    if (!chosen.ok() && chosen.fault() != platform::Fault::FileMissing)
        m_dialogs.showMessage(platform::unreadMessage(chosen.error()));
    if (!chosen.ok() || !written.ok()) m_dialogs.showMessage(m_table.text(kError));
    restart();
}

void NationalSettings::chooseUnits(const QString& item) {
    // The units reach the next start only through the settings file: when it will not be written, asking for a
    // restart would promise what the restart does not show. The units stay as they are and the user is told why.
    if (const platform::Status kept = m_settings.unitsKept(); !kept.ok()) {
        m_dialogs.showMessage(m_table.text(kSaveFailed) + QLatin1Char('\n') + kept.error().detail);
        return;
    }
    m_settings.setUnits(unitsFromItem(item));
    restart();
}

void NationalSettings::chooseConsumption(int item) {
    if (item < 0 || item > 1) return;
    const QString text = consumptionItems().at(item);
    m_settings.setLitresPer100(item == 1);
    m_dialogs.showMessage(text);
}

void NationalSettings::restart() {
    m_dialogs.showMessage(m_table.text(kRestartNeeded));
    m_end.request();
}

}  // namespace messages
