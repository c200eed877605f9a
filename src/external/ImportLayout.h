#pragma once

#include "platform/Result.h"

#include <QtCore/QHash>
#include <QtCore/QString>

#include <vector>

namespace external {

// What a layout field accepts as typed.
enum class LayoutInput { Free, ThreeDigits, OneDigit, TwoDigits, PumpNumber, ReadOnly };

// One setting of an import layout: its INI section and key, its default, the window field that holds it
// (named as the key in the four settings sections) and how that field takes input.
struct LayoutKey {
    QString section;
    QString key;
    QString defaultValue;
    QString field;
    LayoutInput input = LayoutInput::Free;
    bool mustNot = false;  // a must-not text (shown on orange)
};

// The 150 settings in the order in which they are read and written; the first is `TipoTracciato`.
const std::vector<LayoutKey>& importLayoutKeys();

inline const QString kLayoutStateFile = QStringLiteral("FuelImport.def");
inline const QString kLayoutExtension = QStringLiteral(".trc");
constexpr int kLayoutValueLimit = 2047;

// An import layout: the layout type and the text of every other setting by key.
struct ImportLayout {
    bool fixed = true;              // `TipoTracciato` exactly "FISSO"
    QHash<QString, QString> values; // keys 2 to 150

    static ImportLayout defaults();
    QString value(const QString& key) const { return values.value(key); }
};

// A missing or unreadable file, section or key gives the default; values are read trimmed and cut to 2,047
// characters.
ImportLayout loadImportLayout(const QString& path);
// Writes the settings of `layout` into the file (foreign lines kept, new keys at the end of their section) and
// replaces it atomically: a failure leaves the old file whole. The file is read and written under the writer lock of
// `folder`. With `read` (the layout as the window loaded it from this very file) only the settings changed since
// are written, onto the file as it is now: the others stay as another station saved them, and a setting that
// another station changed meanwhile keeps that change (its key is in the answer). Without `read` (the layout saved
// under a name it was not loaded from) every setting is written.
platform::Result<QStringList> saveImportLayout(const QString& folder, const QString& path, const ImportLayout& layout,
                                               const ImportLayout* read = nullptr);

// A layout name becomes a file name: it must not be empty or hold a path separator or "..".
bool isValidLayoutName(const QString& name);

}  // namespace external
