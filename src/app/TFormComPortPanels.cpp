// The main window's work panels of the controller commands and the history archive.
#include "app/TFormComPort.h"

#include "app/AppContext.h"
#include "app/MainWindowControls.h"
#include "link/OperatorCommands.h"

#include <QtWidgets/QDateTimeEdit>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTableWidget>

using namespace mainWindowControls;

// Builds five panels of the main window: four for controller commands and one for the history
// filters and reports. Three of them pass commandPanel a lambda that places the fields on the grid
// it is given; the unlock and history panels build their own layouts. No signal is connected here.
// Other code reaches the controls by object name, so these strings are shared with it and must
// change on both sides. The panels have to exist before the start-up steps run, because
// copySettingsToControls and loadNameLists throw when a history control they look up is missing.
QWidget* TFormComPort::buildPanelGiacenze() {
    const auto fields = [](QFrame* p, QGridLayout* g) {
        g->addWidget(label(p, "Label2"), 0, 0);
        g->addWidget(stockField(p, "MaskEditCist1Read", true), 0, 1);
        g->addWidget(stockField(p, "MaskEditCist1Write", false), 0, 2);
        g->addWidget(label(p, "Label3"), 1, 0);
        g->addWidget(stockField(p, "MaskEditCist2Read", true), 1, 1);
        g->addWidget(stockField(p, "MaskEditCist2Write", false), 1, 2);
    };
    QFrame* p = commandPanel(this, "PanelGiacenze", "StaticText1", fields, "Memo2",
                             {"BitBtnApporto", "BitBtnStorno", "BitBtnGiacenzaAnnulla"});
    // The probe readings land here, a line for level and stock and one for water and temperature: the memo is
    // wide enough for them whole, and its long instructions wrap.
    auto* memo = p->findChild<QPlainTextEdit*>(QStringLiteral("Memo2"));
    memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // A made-up reply with each part at full length, the temperature-like "-00" with its sign
    // included, so that measuring its lines gives the room a real reading needs. If a reading ever
    // grows longer, lengthen its part here too.
    comlink::ProbeReply widest{QStringLiteral("000"), QStringLiteral("0"), QStringLiteral("00000"), QStringLiteral("-00"),
                               QStringLiteral("0"),   QStringLiteral("000"), QStringLiteral("0")};
    int width = 0;
    for (const QString& line : widest.lines(2)) width = qMax(width, memo->fontMetrics().horizontalAdvance(line));
    // The text width alone is not enough: the document margin and the frame count on both sides,
    // the vertical scroll bar may appear, and 4 pixels are spare. With a text of 200, a margin of
    // 4, a frame of 1 and a scroll bar of 16, the minimum is 200 + 8 + 2 + 16 + 4 = 230.
    memo->setMinimumWidth(width + 2 * int(memo->document()->documentMargin()) + 2 * memo->frameWidth() +
                          memo->verticalScrollBar()->sizeHint().width() + 4);
    return p;
}

// The lambda only fills the field grid, one row for each label and its four-digit field; the memo
// and the two buttons go to commandPanel by name.
QWidget* TFormComPort::buildPanelLimita() {
    const auto fields = [](QFrame* p, QGridLayout* g) {
        g->addWidget(label(p, "Label7"), 0, 0);
        g->addWidget(fourDigitField(p, "MaskEditLimitaCarta"), 0, 1);
        g->addWidget(label(p, "Label8"), 1, 0);
        g->addWidget(fourDigitField(p, "MaskEditLimitaLitri"), 1, 1);
    };
    return commandPanel(this, "PanelLimita", "StaticText4", fields, "Memo4", {"BitBtnLimita", "BitBtnLimitaAnnulla"});
}

// Laid out without commandPanel, since the seven buttons stand in a grid of two columns instead of
// being passed as a list. In rows 1 and 2 the button that lifts a block is on the left and the one
// that sets it on the right.
QWidget* TFormComPort::buildPanelSblocco() {
    auto* p = panel(this, "PanelSblocco");
    auto* col = new QVBoxLayout(p);
    col->addWidget(staticText(p, "StaticText3"));
    auto* field = new QHBoxLayout;
    field->addWidget(label(p, "Label5"));
    field->addWidget(fourDigitField(p, "MaskEditSblocco"));
    // Takes the spare width, so the label and its short field stay together at the left.
    field->addStretch(1);
    col->addLayout(field);
    col->addWidget(memo(p, "Memo3"));
    auto* g = new QGridLayout;
    g->addWidget(bitBtn(p, "BitBtnSblocco"), 0, 0);
    g->addWidget(bitBtn(p, "BitBtnAnnullaSblocco"), 0, 1);
    g->addWidget(bitBtn(p, "BitBtnSbloccaTutte", QStringLiteral("Toglie blocco km. a tutti")), 1, 0);
    g->addWidget(bitBtn(p, "BitBtnBloccaTutte", QStringLiteral("Imposta Blocco km. a tutti")), 1, 1);
    g->addWidget(bitBtn(p, "BitBtnSbloccaProssimo", QStringLiteral("Toglie blocco al prossimo rifornimento")), 2, 0);
    g->addWidget(bitBtn(p, "BitBtnBloccoStandard", QStringLiteral("Imposta blocco  da parametri sulle carte")), 2, 1);
    g->addWidget(bitBtn(p, "BitBtnCodiceSblocco", QStringLiteral("Calcola codice sblocco")), 3, 0);
    col->addLayout(g);
    return p;
}

QWidget* TFormComPort::buildPanelInserimento() {
    const auto fields = [](QFrame* p, QGridLayout* g) {
        g->addWidget(label(p, "Label4"), 0, 0);
        g->addWidget(fourDigitField(p, "MaskEditNumero"), 0, 1);
        g->addWidget(label(p, "Label6"), 1, 0);
        auto* group = comboBox(p, "ComboBoxDisabilitaGruppo", {}, false);
        group->setMaxVisibleItems(15);
        g->addWidget(group, 1, 1);
    };
    return commandPanel(this, "PanelInserimento", "StaticText2", fields, "Memo1",
                        {"BitBtnDisabilita", "BitBtnRiabilita", "BitBtnDisabilitaAutista", "BitBtnRiabilitaAutista",
                         "BitBtnAnnulla"});
}

QWidget* TFormComPort::buildPanelStorico() {
    auto* p = panel(this, "PanelStorico");
    auto* col = new QVBoxLayout(p);
    col->addWidget(staticText(p, "StaticText5"));

    auto* g = new QGridLayout;
    g->setHorizontalSpacing(8);
    auto* from = named<QDateEdit>(p, "DateTimePickerStoricoDal");
    auto* to = named<QDateEdit>(p, "DateTimePickerStoricoAl");
    // Both dates start on the day of the service clock. With the times set below, the first period
    // shown is that one whole day, from 00:00:00 to 23:59:59.
    for (QDateEdit* d : {from, to}) {
        d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        d->setDate(m_ctx.services().clock.now().date());
    }
    auto* fromTime = named<QTimeEdit>(p, "DateTimePickerStoricoOraDal");
    fromTime->setTime(QTime(0, 0));
    auto* toTime = named<QTimeEdit>(p, "DateTimePickerStoricoOraAl");
    toTime->setTime(QTime(23, 59, 59));
    // The seconds are displayed because the end time has them: 23:59:59 takes in the last minute
    // of the day, which 23:59:00 would cut off.
    for (QTimeEdit* t : {fromTime, toTime}) t->setDisplayFormat(QStringLiteral("HH:mm:ss"));

    auto* periodo = comboBox(p, "ComboBoxPeriodo", blanks(7) << QStringLiteral(" "), true);
    auto* automezzo = comboBox(p, "ComboBoxScegliAutomezzo", {}, true);
    designHint(automezzo, QStringLiteral("Inserire parte della descrizione per filtrare la lista"));
    auto* autista = comboBox(p, "ComboBoxScegliAutista", {}, true);
    designHint(autista, QStringLiteral("Inserire parte del nome per filtrare la lista"));
    // Hidden, it takes no room in the layout, yet it keeps its place beside the driver list for
    // when it is shown.
    auto* filtraAutista = maskEdit(p, "MaskEditFiltraAutista", QStringLiteral("9999"));
    filtraAutista->hide();
    auto* pumps = textComboBox(p, "ComboBoxListaPompe", true);
    pumps->hide();  // shown once the pump list is loaded

    // Two columns of label and field; a field cell may hold a row of widgets.
    int r = 0;
    // Places a caption and its fields in the current row; r is captured by reference, so the ++r
    // between calls moves to the next row. Column 0 uses grid columns 0 and 1, column 1 uses 2 and
    // 3. A null caption leaves its cell empty. The field list must not be empty, because its first
    // element is read.
    auto add = [&](int column, QWidget* caption, const QList<QWidget*>& fields, int span = 1) {
        if (caption) g->addWidget(caption, r, column * 2);
        auto* cell = new QHBoxLayout;
        for (QWidget* f : fields) cell->addWidget(f, qobject_cast<QComboBox*>(f) ? 1 : 0);
        // The spacer has factor 0, so a combo box with factor 1 takes the spare width before it.
        // In a row of plain fields the spacer takes that width and keeps them at the left. A lone
        // combo box needs none and fills its cell.
        if (fields.size() > 1 || !qobject_cast<QComboBox*>(fields.front())) cell->addStretch(0);
        // A span of 1 gives 1 * 2 - 1 = 1 grid column; a span of 2 gives 3, so a field starting in
        // column 1 also covers the second caption and field columns.
        g->addLayout(cell, r, column * 2 + 1, 1, span * 2 - 1);
    };
    add(0, label(p, "Label34"), {from, fromTime});
    add(1, label(p, "Label35"), {to, toTime});
    ++r;
    add(0, nullptr, {periodo}, 2);
    ++r;
    // When the settings hold a vehicle range, copySettingsToControls writes it into these two
    // fields and disables them; otherwise it clears them.
    add(0, label(p, "Label32"), {maskEdit(p, "MaskEditDalMezzo", QStringLiteral("9999"))});
    add(1, label(p, "Label33"), {maskEdit(p, "MaskEditAlMezzo", QStringLiteral("9999"))});
    ++r;
    add(0, label(p, "Label58"), {automezzo}, 2);
    ++r;
    add(0, label(p, "Label61"), {autista, filtraAutista}, 2);
    ++r;
    add(0, label(p, "Label36"), {comboBox(p, "ComboBoxGruppo", {}, true)});
    add(1, label(p, "Label104"), {comboBox(p, "ComboBoxGruppoAutisti", {}, true)});
    ++r;
    // In a single-pump installation formShow writes the pump into the first field and disables
    // both fields and the pump list.
    add(0, label(p, "Label12"),
        {maskEdit(p, "MaskEditStoricoPompa", QStringLiteral("99")), label(p, "Label103"),
         maskEdit(p, "MaskEditStoricoPompaA", QStringLiteral("99"))});
    add(1, nullptr,
        {pumps, glyphButton(p, "SpeedButtonModificaListaPompe", QStyle::SP_FileDialogContentsView),
         checkBox(p, "CheckBoxTutteLePompe")});
    ++r;
    add(0, label(p, "Label63"),
        {maskEdit(p, "MaskEditStoricoCommessa", QStringLiteral("999")), textComboBox(p, "ComboBoxCommessa", true),
         glyphButton(p, "SpeedButtonModificaListaCommesse", QStyle::SP_FileDialogContentsView)});
    add(1, label(p, "Label64"), {comboBox(p, "ComboBoxFiltraProdotto", blanks(8), false)});
    // The two field columns share the spare width equally, while the caption columns stay as wide
    // as their texts.
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
    col->addLayout(g);

    auto* checks = new QHBoxLayout;
    checks->addWidget(checkBox(p, "CheckBoxSoloTotali"));
    checks->addWidget(checkBox(p, "CheckBoxXfiltro", QStringLiteral("(X):"), true));
    // These boxes are never seen at first but can still be found by name, as findChild does not
    // look at visibility.
    for (const char* hidden : {"CheckBoxCronologici", "CheckBoxMedie", "CheckBoxCaricoescarico", "CheckBoxSalvarif"}) {
        auto* c = checkBox(p, hidden);
        c->hide();
        checks->addWidget(c);
    }
    checks->addStretch(1);
    checks->addWidget(label(p, "Label37"));
    col->addLayout(checks);

    // Each button in a cell of its own: the panel is no wider than its widest column of buttons needs, so the
    // window keeps within the screen also with the debug mode's numbered captions.
    auto* reports = new QGridLayout;
    reports->addWidget(bitBtn(p, "BitBtnCronol"), 0, 0);
    reports->addWidget(bitBtn(p, "BitBtnMedie"), 0, 1);
    reports->addWidget(bitBtn(p, "BitBtnCaricoescarico"), 0, 2);
    reports->addWidget(bitBtn(p, "BitBtnMedieVirPass"), 0, 3);
    reports->addWidget(bitBtn(p, "ButtonRifornimentiEsterni"), 1, 0);
    auto* importa = bitBtn(p, "ButtonImportaRifEsterni");
    designHint(importa, QStringLiteral("Importa rifornimenti esterni da altri tracciati"));
    // The hidden button keeps cell (1, 1), so showing it later moves none of its neighbours to
    // another cell.
    importa->hide();
    reports->addWidget(importa, 1, 1);
    reports->addWidget(speedButton(p, "SpeedButtonImportaDati", QStyle::SP_DialogOpenButton), 1, 2);
    reports->addWidget(speedButton(p, "SpeedButtonEsportaDati", QStyle::SP_TrashIcon), 1, 3);
    reports->addWidget(bitBtn(p, "BitBtnStoricoAnnulla"), 1, 4);
    col->addLayout(reports);

    // A panel inside the history panel, with its controls as its own children: hiding or showing
    // it does the same for them all.
    auto* daily = panel(p, "PanelCaricoescarico");
    auto* dg = new QGridLayout(daily);
    dg->addWidget(staticText(daily, "StaticText7"), 0, 0, 1, 3);
    dg->addWidget(label(daily, "Label14"), 1, 0);
    dg->addWidget(maskEdit(daily, "MaskEditPompacaricoescarico", QStringLiteral("99")), 1, 1);
    dg->addWidget(label(daily, "Label41"), 2, 0);
    auto* total = maskEdit(daily, "MaskEditTotIniziale", QStringLiteral("99999999"));
    // Eight zeros fill all eight digits of the mask, so the field starts as a complete number.
    total->setText(QStringLiteral("00000000"));
    dg->addWidget(total, 2, 1);
    dg->addWidget(label(daily, "LabelData"), 2, 2);
    dg->addWidget(bitBtn(daily, "BitBtnCaricoescaricook", QStringLiteral("OK")), 1, 3);
    dg->addWidget(bitBtn(daily, "BitBtnCaricoescaricoAnnulla"), 2, 3);
    daily->hide();
    col->addWidget(daily);

    // Tab follows the filters as they show, row by row, whatever order they were made in.
    const char* const tabOrder[] = {
        "DateTimePickerStoricoDal", "DateTimePickerStoricoOraDal", "DateTimePickerStoricoAl",
        "DateTimePickerStoricoOraAl", "ComboBoxPeriodo", "MaskEditDalMezzo", "MaskEditAlMezzo",
        "ComboBoxScegliAutomezzo", "ComboBoxScegliAutista", "MaskEditFiltraAutista", "ComboBoxGruppo",
        "ComboBoxGruppoAutisti", "MaskEditStoricoPompa", "MaskEditStoricoPompaA", "ComboBoxListaPompe",
        "SpeedButtonModificaListaPompe", "CheckBoxTutteLePompe", "MaskEditStoricoCommessa", "ComboBoxCommessa",
        "SpeedButtonModificaListaCommesse", "ComboBoxFiltraProdotto"};
    // Links each control found to the one found before it. The lookup needs the controls to exist
    // already, so this loop must stay after all of them are made. Hidden ones are linked too: Tab
    // passes over them until they are shown, then stops at them in their place.
    QWidget* previous = nullptr;
    for (const char* name : tabOrder) {
        QWidget* w = p->findChild<QWidget*>(QLatin1String(name));
        if (previous && w) setTabOrder(previous, w);
        // Moves on only when the control was found, so an unknown name leaves no gap: with A, a
        // missing name and B, Tab goes from A to B.
        if (w) previous = w;
    }
    return p;
}
