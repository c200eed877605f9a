#pragma once

#include <QtCore/QHash>
#include <QtCore/QString>

#include <functional>

namespace external {

// The settings of a layout as the editor's fields hold them, by key (see ImportLayout), and the layout type.
struct DecoderSettings {
    bool separated = false;          // RadioButtonCampi
    QHash<QString, QString> values;  // every other setting by its key
    QString value(const QString& key) const { return values.value(key); }
};

// What one decoding gives: the record (empty when the line is rejected or cannot be decoded), the status the
// test button shows, the decoded parts for the preview labels, and for a separated-fields layout the cleaned
// line, its field count and the positional settings computed for it (written into `settings`).
struct DecodedLine {
    QString record;
    QString status;  // "Decodifica riga" or the reject text; empty when the decoding stopped before it began
    QString date, time, pump, plate, km, litres;
    QString line;    // the line as decoded (cleaned for a separated-fields layout)
    int fieldCount = 0;
    bool labelsWritten = false;
};

inline const QString kDecodingStatus = QStringLiteral("Decodifica riga");

// Decodes one foreign line under the layout. For a separated-fields layout the positional settings of
// `settings` are rewritten for this line first. Limits are checked, never overrun: a line over 999 characters,
// more than 99 fields, a plate length over 19, a field the layout names that the line lacks or a position over
// 999 rejects the line.
DecodedLine decodeExternalLine(const QString& line, DecoderSettings& settings);

// Converts the foreign file `path` into a new file (CR LF; see createConvertedFile: path + "_", or a free name beside
// it), one decoded line a record, under `settings`, which end as the last line decoded left them (its line as the
// sample line, in a separated-fields layout its positions). Lines end at CR, LF or a byte 0xFF; one shorter than five
// characters is passed over. The whole file is read before the converted one is begun.
struct ConversionHooks {
    std::function<void(const QString& text)> log;               // each line of the conversion's log
    std::function<void(const DecodedLine& decoded)> decoded;    // each line as it is decoded; may be empty
};
struct Conversion {
    bool records = false;  // a record was written
    QString file;          // the converted file the run made; empty when none
    QString failure;       // the converted file could not be made: the file and the system's reason
};
Conversion convertExternalFile(const QString& path, DecoderSettings& settings, const ConversionHooks& hooks);

}  // namespace external
