/*
 * Runs one pass of translateCaptions over a small hand-built form and checks what it left behind.
 * The form's widgets carry object names, the table maps numbers to texts, and each row ties a
 * control name and a property to a number. Rows that find no target come back by name, so the
 * widgets' texts and the returned list together cover the whole result.
 */
#include "messages/CaptionTranslator.h"

#include "Printing.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>

#include <gtest/gtest.h>

using namespace messages;

namespace {

// Rows find controls by object name, so each widget gets one here. The parent owns the widget; the
// tab page is made with a null parent because addTab gives it one.
template <class W>
W* named(QWidget* parent, const char* name) {
    auto* w = new W(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

}  // namespace

TEST(CaptionTranslator, SetsTextsHintsItemsAndLinesByControlName) {
    QWidget form;
    form.setObjectName(QStringLiteral("TFormProva"));
    auto* panel = named<QFrame>(&form, "Panel1");
    auto* button = named<QPushButton>(panel, "BitBtnOk");
    auto* label = named<QLabel>(panel, "Label3");
    auto* combo = named<QComboBox>(&form, "ComboBoxPeriodo");
    combo->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    // Editable, so the combo's text can be "Oggi", which is none of its items.
    combo->setEditable(true);
    auto* memo = named<QPlainTextEdit>(&form, "Memo1");
    auto* tabs = named<QTabWidget>(&form, "PageControl1");
    auto* page = named<QWidget>(nullptr, "TabSheet1");
    tabs->addTab(page, QStringLiteral("design"));

    MessageTable table;
    table.set(1001, QStringLiteral("Finestra"));
    table.set(1002, QStringLiteral("Conferma"));
    // The bar splits a hint: "Breve" becomes the tool tip, "Descrizione lunga" the status tip.
    table.set(1003, QStringLiteral("Breve|Descrizione lunga"));
    table.set(1004, QStringLiteral("Km percorsi"));
    table.set(1005, QStringLiteral("Ieri"));
    table.set(1006, QStringLiteral("riga 1 \nriga 2"));
    table.set(1007, QStringLiteral("Pagina"));
    table.set(1008, QStringLiteral("Oggi"));

    // The empty name addresses the form itself. Item rows carry an index: 1 replaces "b", while 7
    // lies past the three items and is reported as "ComboBoxPeriodo[7]".
    const CaptionAssignment rows[] = {
        {"", CaptionProperty::Caption, 1001},
        {"BitBtnOk", CaptionProperty::Caption, 1002},
        {"BitBtnOk", CaptionProperty::Hint, 1003},
        {"Label3", CaptionProperty::Caption, 1004},
        {"ComboBoxPeriodo", CaptionProperty::Item, 1005, 1},
        {"ComboBoxPeriodo", CaptionProperty::Caption, 1008},
        {"Memo1", CaptionProperty::Lines, 1006},
        {"TabSheet1", CaptionProperty::Caption, 1007},
        {"ComboBoxPeriodo", CaptionProperty::Item, 1005, 7},
        {"ButtonMissing", CaptionProperty::Caption, 1002},
    };
    const QStringList missing = translateCaptions(form, table, rows);

    EXPECT_EQ(form.windowTitle(), QStringLiteral("Finestra"));
    EXPECT_EQ(button->text(), QStringLiteral("Conferma"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Breve"));
    EXPECT_EQ(button->statusTip(), QStringLiteral("Descrizione lunga"));
    EXPECT_EQ(label->text(), QStringLiteral("Km percorsi"));
    // Still three: the row for index 7 must not append an item.
    EXPECT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("a"));
    EXPECT_EQ(combo->itemText(1), QStringLiteral("Ieri"));
    EXPECT_EQ(combo->currentText(), QStringLiteral("Oggi"));
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("riga 1 \nriga 2"));
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Pagina"));
    EXPECT_EQ(missing, (QStringList{QStringLiteral("ComboBoxPeriodo[7]"), QStringLiteral("ButtonMissing")}));
}
