#pragma once

#include "cards/CardImage.h"

#include "platform/Result.h"
#include "platform/WorkFolder.h"

#include <QtCore/QString>

#include <array>
#include <cstdint>
#include <optional>

namespace cards {

// The card desk's small files in the working folder.
//   virdesk.def    the desk template: image bytes 32 to 1020 of the customer's reference card, 989 raw bytes
//   virdesk.ser    the desk reader kind, the text alone without line end (read at start by the shell)
//   virdeskRF.ser  the COM port number of the RF library reader, "%d" without line end
namespace desk {

constexpr const char* kTemplateFile = "virdesk.def";
constexpr const char* kReaderKindFile = "virdesk.ser";
constexpr const char* kRfPortFile = "virdeskRF.ser";
constexpr int kTemplateBytes = 989;  // image 32 to 1020

// The template's bytes; a short file reads its missing tail as 255, as the family always took it. Nothing when
// the file is missing or cannot be read.
std::optional<std::array<std::uint8_t, kTemplateBytes>> loadTemplate(const platform::WorkFolder& folder);
// Writes image bytes 32 to 1020 as the template (a new file renamed over the old one).
platform::Status saveTemplate(const platform::WorkFolder& folder, const CardImage& from);

// The reader families a kind text names, compared exactly: any other text is the name of a serial port.
enum class ReaderFamily { RfLibrary, ContactlessUsb, ChipDrive, Serial };
ReaderFamily readerFamily(const QString& kind);
// The two Mifare readers ("VirDeskRF", "VirDeskCL"), whose cards keep their marker at 767 and a data card's
// hundredths at 765-766; the others keep them at 1020 and 1017-1018.
bool mifareReader(const QString& kind);
platform::Status writeReaderKind(const platform::WorkFolder& folder, const QString& kind);

std::optional<int> readRfPort(const platform::WorkFolder& folder);
platform::Status writeRfPort(const platform::WorkFolder& folder, int port);

}  // namespace desk

}  // namespace cards
