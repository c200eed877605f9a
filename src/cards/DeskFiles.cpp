/*
 * Loads and stores the card desk's small files and sorts a reader kind's text into its family.
 * Each file is looked up in the work folder by its fixed name, and the writers share one helper
 * that replaces the whole file and hands back its status. The loaders give nothing when the file
 * cannot be opened, so callers must be ready for an empty result.
 */
#include "cards/DeskFiles.h"

#include "platform/AppendFile.h"
#include "platform/AtomicFile.h"
#include "platform/Codec.h"
#include "platform/TextFile.h"

#include <QtCore/QFile>

namespace cards::desk {

namespace {

QString pathFor(const platform::WorkFolder& folder, const char* name) {
    return folder.find(QString::fromLatin1(name));
}

// The write itself is not checked here: the status of the commit is the one the caller gets.
platform::Status writeWhole(const platform::WorkFolder& folder, const char* name, QByteArrayView bytes) {
    platform::AtomicFile out(pathFor(folder, name));
    out.write(bytes);
    return out.commit();
}

}  // namespace

std::optional<std::array<std::uint8_t, kTemplateBytes>> loadTemplate(const platform::WorkFolder& folder) {
    QFile f(pathFor(folder, kTemplateFile));
    if (!platform::openForReading(f).ok()) return std::nullopt;
    const QByteArray bytes = f.read(kTemplateBytes);
    std::array<std::uint8_t, kTemplateBytes> out;
    // Filled before the copy so that a short file leaves its tail at 255: with 900 bytes, places
    // 900 to 988 keep the fill. The read above stops at 989 bytes, so the copy stays inside the
    // array.
    out.fill(255);
    for (qsizetype i = 0; i < bytes.size(); ++i) out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bytes[i]);
    return out;
}

platform::Status saveTemplate(const platform::WorkFolder& folder, const CardImage& from) {
    return writeWhole(folder, kTemplateFile,
                      QByteArrayView(reinterpret_cast<const char*>(from.data() + CardImage::kRecord), kTemplateBytes));
}

ReaderFamily readerFamily(const QString& kind) {
    if (kind == QLatin1String("VirDeskRF")) return ReaderFamily::RfLibrary;
    if (kind == QLatin1String("VirDeskCL")) return ReaderFamily::ContactlessUsb;
    if (kind == QLatin1String("CHIPDRIVE")) return ReaderFamily::ChipDrive;
    return ReaderFamily::Serial;
}

bool mifareReader(const QString& kind) {
    const ReaderFamily family = readerFamily(kind);
    return family == ReaderFamily::ContactlessUsb || family == ReaderFamily::RfLibrary;
}

platform::Status writeReaderKind(const platform::WorkFolder& folder, const QString& kind) {
    return writeWhole(folder, kReaderKindFile, platform::cp1252::encode(kind));
}

std::optional<int> readRfPort(const platform::WorkFolder& folder) {
    QFile f(pathFor(folder, kRfPortFile));
    if (!platform::openForReading(f).ok()) return std::nullopt;
    // "%d": leading blanks, a sign and the digits that follow; nothing when no digit comes. A text editor's
    // byte-order mark before the number is no part of it.
    const QByteArray text = platform::text::withoutByteOrderMark(f.read(64)).toByteArray().trimmed();
    qsizetype end = 0;
    if (end < text.size() && (text[end] == '-' || text[end] == '+')) ++end;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    bool ok = false;
    // Text after the digits is dropped, so "7 x" gives 7; "COM7", a lone sign or a number too
    // large for int leaves ok false.
    const int port = text.left(end).toInt(&ok);
    return ok ? std::optional<int>(port) : std::nullopt;
}

platform::Status writeRfPort(const platform::WorkFolder& folder, int port) {
    return writeWhole(folder, kRfPortFile, QByteArray::number(port));
}

}  // namespace cards::desk
