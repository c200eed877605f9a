/*
 * Keeps the settings of an import layout in one table of keys and loads and saves layouts by
 * walking that table. The table is built once and its order is fixed; entry 0 is the layout type,
 * held as the flag `fixed`, and the loops over the other entries therefore start at 1. Loading
 * falls back on the table's defaults and reports no failure. Saving compares the window's text,
 * the text once read and the text now in the file, all under the writer lock, so that two stations
 * can change different settings of one layout.
 */
#include "external/ImportLayout.h"

#include "platform/IniFile.h"
#include "platform/WriterLock.h"

#include <QtCore/QFileInfo>

#include <optional>

namespace external {

namespace {

struct Value {
    const char* name;    // as in the keys: Giorno, Mese...
    const char* length;  // default length
};
// Each value gives a family of keys: Giorno leads to campoGiorno, campoGiornoDal, campoGiornoNum,
// dalGiorno and alGiorno. The lengths are texts because they are the contents of window fields.
const Value kValues[] = {{"Giorno", "2"}, {"Mese", "2"},  {"Anno", "4"},  {"Ore", "2"},   {"Minuti", "2"},
                         {"Km", "6"},     {"Targa", "07"}, {"Litri", "4"}, {"Decimi", "2"}};

// Two rules hold for the table. The layout type must stay first, since loading and saving treat
// index 0 apart. Key names must differ across sections too, because a layout stores its values by
// key alone, without the section.
std::vector<LayoutKey> buildKeys() {
    std::vector<LayoutKey> k;
    // An empty field name means that the window field is called like the key.
    const auto add = [&](const char* section, const QString& key, const QString& def, LayoutInput input,
                         const QString& field = {}, bool mustNot = false) {
        k.push_back({QString::fromLatin1(section), key, def, field.isEmpty() ? key : field, input, mustNot});
    };
    const QString zeros = QStringLiteral("000");
    using I = LayoutInput;
    add("Dati", QStringLiteral("TipoTracciato"), QStringLiteral("FISSO"), I::Free, QStringLiteral("RadioButtonLunghezzaFissa"));
    add("Tracciato", QStringLiteral("Nome"), QStringLiteral("Tracciato1"), I::Free, QStringLiteral("EditNomeTracciato"));
    add("Tracciato", QStringLiteral("EstensioneDefault"), QStringLiteral("*.*"), I::Free, QStringLiteral("EditEstensione"));
    add("Dati", QStringLiteral("RigaEsempio"), {}, I::Free, QStringLiteral("EditRigaEsempio"));
    add("Dati", QStringLiteral("NumeroPompa"), QStringLiteral("90"), I::PumpNumber, QStringLiteral("EditNumPompa"));
    add("Dati", QStringLiteral("Separatore"), QStringLiteral(";"), I::Free, QStringLiteral("separatore"));
    add("Dati", QStringLiteral("Separatore1000"), {}, I::Free, QStringLiteral("separatore1000"));
    add("Dati", QStringLiteral("NumeroCampi"), {}, I::ReadOnly, QStringLiteral("MaskEditNumeroCampi"));
    add("Dati", QStringLiteral("NumCaratteri"), {}, I::ReadOnly, QStringLiteral("MaskEditNumCaratteri"));
    // Adds one key for each pump from 90 to 98. A null default stands for the pump's own number,
    // an empty but not null one for an empty text.
    const auto pumps = [&](const char* section, const QString& before, const QString& after, const QString& def,
                           LayoutInput input, bool mustNot = false) {
        for (int p = 90; p <= 98; ++p)
            add(section, before + QString::number(p) + after, def.isNull() ? QString::number(p) : def, input, {}, mustNot);
    };
    for (const Value& v : kValues) add("NumCampi", QStringLiteral("campo") + QLatin1String(v.name), zeros, I::ThreeDigits);
    add("NumCampi", QStringLiteral("campoCaratteri"), zeros, I::ThreeDigits);
    add("NumCampi", QStringLiteral("campoCaratteriNo"), zeros, I::ThreeDigits);
    pumps("NumCampi", QStringLiteral("campoPompa"), {}, zeros, I::ThreeDigits);
    for (const Value& v : kValues)
        add("PosCampi", QStringLiteral("campo") + QLatin1String(v.name) + QStringLiteral("Dal"), zeros, I::ThreeDigits);
    add("PosCampi", QStringLiteral("campoCaratteriDal"), zeros, I::ThreeDigits);
    add("PosCampi", QStringLiteral("campoCaratteriDalNo"), zeros, I::ThreeDigits);
    pumps("PosCampi", QStringLiteral("campoPompa"), QStringLiteral("Dal"), zeros, I::ThreeDigits);
    // The plate's length accepts two digits, hence its default "07"; the other lengths are a
    // single digit.
    for (const Value& v : kValues)
        add("PosCampi", QStringLiteral("campo") + QLatin1String(v.name) + QStringLiteral("Num"), QLatin1String(v.length),
            QByteArray(v.name) == "Targa" ? I::TwoDigits : I::OneDigit);
    for (const char* m : {"giornoMask", "meseMask", "annoMask", "oreMask", "minutiMask"})
        add("PosCampi", QLatin1String(m), {}, I::Free);
    add("CaratteriFissi", QStringLiteral("campoCaratteriFix"), {}, I::Free);
    add("CaratteriFissi", QStringLiteral("campoCaratteriFixNo"), {}, I::Free, {}, true);
    pumps("CaratteriFissi", QStringLiteral("pompa"), QStringLiteral("Fix"), QStringLiteral(""), I::Free);
    pumps("CaratteriFissi", QStringLiteral("pompa"), QStringLiteral("noFix"), QStringLiteral(""), I::Free, true);
    // The null default is meant here: edit93 starts as "93". With an empty literal the field would
    // start blank.
    pumps("CaratteriFissi", QStringLiteral("edit"), {}, QString(), I::PumpNumber);
    pumps("CaratteriFissi", QStringLiteral("edit"), QStringLiteral("Fix"), QString(), I::PumpNumber);
    for (const Value& v : kValues) {
        add("Posizione", QStringLiteral("dal") + QLatin1String(v.name), zeros, I::ThreeDigits);
        add("Posizione", QStringLiteral("al") + QLatin1String(v.name), QLatin1String(v.length),
            QByteArray(v.name) == "Targa" ? I::TwoDigits : I::OneDigit);
    }
    add("Posizione", QStringLiteral("dalCaratteriFissi"), zeros, I::ThreeDigits);
    add("Posizione", QStringLiteral("dalCaratteriFissiNo"), zeros, I::ThreeDigits);
    pumps("Posizione", QStringLiteral("dalPompa"), {}, zeros, I::ThreeDigits);
    add("CaratteriFissi", QStringLiteral("caratteriFissi"), {}, I::Free);
    add("CaratteriFissi", QStringLiteral("caratteriFissiNo"), {}, I::Free, {}, true);
    pumps("CaratteriFissi", QStringLiteral("maskP"), {}, QStringLiteral(""), I::Free);
    pumps("CaratteriFissi", QStringLiteral("maskNoP"), {}, QStringLiteral(""), I::Free, true);
    return k;
}

}  // namespace

const std::vector<LayoutKey>& importLayoutKeys() {
    // Built at the first call and kept to the end of the program, so references into it stay
    // valid. saveImportLayout relies on this when it recognises the type by the address of entry
    // 0.
    static const std::vector<LayoutKey> keys = buildKeys();
    return keys;
}

// The type needs no entry: the member `fixed` starts as true, which matches the table's default
// "FISSO".
ImportLayout ImportLayout::defaults() {
    ImportLayout l;
    const auto& keys = importLayoutKeys();
    for (size_t i = 1; i < keys.size(); ++i) l.values.insert(keys[i].key, keys[i].defaultValue);
    return l;
}

ImportLayout loadImportLayout(const QString& path) {
    platform::IniFile ini(path);
    // A file that cannot be loaded gives a complete default layout, and the caller cannot tell it
    // from one that was read.
    if (!ini.load().ok()) return ImportLayout::defaults();
    ImportLayout l;
    const auto& keys = importLayoutKeys();
    // The comparison is exact: "CAMPI", but also "fisso" or any other text, selects the layout
    // with separated fields.
    l.fixed = ini.readString(keys[0].section, keys[0].key, keys[0].defaultValue) == QLatin1String("FISSO");
    for (size_t i = 1; i < keys.size(); ++i)
        l.values.insert(keys[i].key, ini.readString(keys[i].section, keys[i].key, keys[i].defaultValue).left(kLayoutValueLimit));
    return l;
}

platform::Result<QStringList> saveImportLayout(const QString& folder, const QString& path, const ImportLayout& layout,
                                               const ImportLayout* read) {
    // Taken before the file is read and held until the function returns, so no other holder of the
    // lock can save between the comparison and the write.
    platform::WriterLock lock;
    if (auto taken = lock.take(folder); !taken.ok()) return taken.error();
    platform::IniFile ini(path);
    // Stops when the file cannot be read, since saving over it would lose the lines it should
    // keep.
    if (auto st = ini.load(); !st.ok()) return st.error();
    // A layout file made now holds every setting.
    if (!QFileInfo::exists(path)) read = nullptr;
    const auto& keys = importLayoutKeys();
    const auto typeText = [](bool fixed) { return fixed ? QStringLiteral("FISSO") : QStringLiteral("CAMPI"); };
    QStringList keptElsewhere;
    // A save of the whole layout always writes the file; a save of changes does so once one
    // setting has been written.
    bool changed = !read;
    // One setting: written when the window changed it and the file still holds it as the window read it.
    const auto put = [&](const LayoutKey& k, const QString& mine, const std::optional<QString>& was) {
        if (was) {
            // Untouched in this window: the file keeps whatever it holds now, even if another
            // station has changed it since.
            if (mine == *was) return;
            // Cut like a loaded value. Otherwise a text beyond the limit would differ from what
            // was read and pass for another station's change.
            QString now = ini.readString(k.section, k.key, k.defaultValue).left(kLayoutValueLimit);
            if (&k == &keys[0]) now = typeText(now == QLatin1String("FISSO"));  // as a load reads the type
            // Say Separatore was read as ";" and is now "," in the window. If the file still has
            // ";", the "," is written. If it has "|" by now, that stays and the key is reported.
            // If it already has ",", both agree and there is no conflict.
            if (now != *was && now != mine) {
                keptElsewhere.append(k.key);
                return;
            }
        }
        ini.writeString(k.section, k.key, mine);
        changed = true;
    };
    // No earlier value means that the setting is written without any comparison.
    const auto wasOf = [&](size_t i) -> std::optional<QString> {
        if (!read) return std::nullopt;
        return i == 0 ? typeText(read->fixed) : read->value(keys[i].key);
    };
    put(keys[0], typeText(layout.fixed), wasOf(0));
    for (size_t i = 1; i < keys.size(); ++i) put(keys[i], layout.value(keys[i].key), wasOf(i));
    // With nothing changed the file is not replaced at all.
    if (changed)
        if (auto st = ini.save(); !st.ok()) return st.error();
    return keptElsewhere;
}

// Blanks around a name are accepted; a name made of blanks alone is not. The test for ".." looks
// at the whole text, so "a..b" is refused as well.
bool isValidLayoutName(const QString& name) {
    return !name.trimmed().isEmpty() && !name.contains(u'/') && !name.contains(u'\\') && !name.contains(QLatin1String(".."));
}

}  // namespace external
