// The card editor's pages of the download, programming, vehicle-disabling, preselection and card-reading cards.
#include "app/TFormComPort.h"

#include "app/AppContext.h"
#include "app/MainWindowControls.h"

#include <QtWidgets/QDateTimeEdit>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTableWidget>

using namespace mainWindowControls;

// Builds the card editor's pages for the download, programming, disabled-cards, preselection and
// card-reading panels. Each method makes a panel under the main window, fills a layout with named
// controls and returns the panel; buildPanelVirdesk then moves it into the editor and settles
// whether it shows. What is fixed here is the start state: masks, widths, first texts, and which
// controls begin hidden or disabled. No pointer is kept in a member, so the object name is the
// handle by which later code finds a control, and renaming one breaks that lookup.
QWidget* TFormComPort::buildPanelScaricoDati() {
    auto* p = panel(this, "PanelScaricoDati");
    auto* g = new QGridLayout(p);
    // Nine blank entries come first, so the three fixed texts stand at indexes 9, 10 and 11. Both
    // combo boxes take the same list, so an index means the same message on the read and the write
    // side.
    QStringList messages = blanks(9);
    messages << QStringLiteral("KeMate OK") << QStringLiteral("KeMate3 OK") << QStringLiteral("KeMate3 OK");
    auto* messageRead = comboBox(p, "ComboBoxMessaggiRead", messages, false);
    messageRead->setEnabled(false);
    g->addWidget(label(p, "Label28"), 0, 0);
    g->addWidget(messageRead, 0, 1, 1, 2);
    g->addWidget(comboBox(p, "ComboBoxMessaggiWrite", messages, false), 0, 3, 1, 2);
    g->addWidget(label(p, "Label29"), 1, 0);
    g->addWidget(shownField(p, "MaskEditDataUltimoScaricoRead"), 1, 1, 1, 2);
    // Pulses per litre of each pump: whole part and hundredths, as read and as edited.
    const auto factor = [&](int row, const char* caption, const char* n) {
        g->addWidget(label(p, caption), row, 0);
        // The four names are put together from the pump's digit: "1" gives MaskEditImpInt1read,
        // MaskEditImpDec1read and the two write names. The byte arrays are named locals so that
        // the pointers from constData() stay valid through the calls below.
        const QByteArray intRead = QByteArray("MaskEditImpInt") + n + "read";
        const QByteArray decRead = QByteArray("MaskEditImpDec") + n + "read";
        const QByteArray intWrite = QByteArray("MaskEditImpInt") + n + "write";
        const QByteArray decWrite = QByteArray("MaskEditImpDec") + n + "write";
        auto* ir = maskEdit(p, intRead.constData());
        auto* dr = maskEdit(p, decRead.constData());
        ir->setEnabled(false);
        dr->setEnabled(false);
        g->addWidget(ir, row, 1);
        g->addWidget(dr, row, 2);
        // In a Qt input mask the character after the semicolon shows in the unfilled places, here
        // a space.
        g->addWidget(maskEdit(p, intWrite.constData(), QStringLiteral("000; ")), row, 3);
        g->addWidget(maskEdit(p, decWrite.constData(), QStringLiteral("00; ")), row, 4);
    };
    // Row numbers are given by hand: the pumps take rows 2 and 3, and the counters below start at
    // row 4. A further pump would have to move the rows after it.
    factor(2, "Label60", "1");
    factor(3, "Label59", "2");
    g->addWidget(label(p, "Label30"), 4, 0);
    g->addWidget(shownField(p, "MaskEditNumeroErog1"), 4, 1);
    g->addWidget(label(p, "Label31"), 4, 2);
    g->addWidget(shownField(p, "MaskEditNumeroErog2"), 4, 3);
    g->addWidget(label(p, "Label38"), 5, 0);
    // Columns 1 and 2 belong to pump 1, columns 3 and 4 to pump 2. The stock fields further down
    // keep to the same halves although they stand on separate rows.
    g->addWidget(shownField(p, "MaskEditTotal1"), 5, 1, 1, 2);
    g->addWidget(shownField(p, "MaskEditTotal2"), 5, 3, 1, 2);
    g->addWidget(label(p, "Label39"), 6, 0);
    g->addWidget(shownField(p, "MaskEditGiac1"), 6, 1, 1, 2);
    g->addWidget(label(p, "Label40"), 7, 0);
    g->addWidget(shownField(p, "MaskEditGiac2"), 7, 3, 1, 2);
    auto* download = bitBtn(p, "BitBtnScaricoDati");
    download->hide();
    g->addWidget(download, 8, 3, 1, 2);
    // Column 5 holds no control; it takes the spare width and keeps the fields together at the
    // left.
    g->setColumnStretch(5, 1);
    return p;
}

// Two columns: at the left the pump settings, the corrections, the calibration and the action
// buttons; at the right the drivers' codes. The first two left groups are widgets of their own, so
// that a cover panel can lie over each as a whole.
QWidget* TFormComPort::buildPanelProg800() {
    auto* p = panel(this, "PanelProg800");
    auto* col = new QHBoxLayout(p);
    auto* left = new QVBoxLayout;

    // The pump's own settings (the part the first cover panel hides).
    auto* pump = new QWidget(p);
    auto* pg = new QGridLayout(pump);
    pg->setContentsMargins(0, 0, 0, 0);
    pg->addWidget(label(pump, "Label45"), 0, 0);
    pg->addWidget(shownField(pump, "MaskEdit800codmac"), 0, 1);
    const struct {
        const char* label;
        const char* base;
        const char* mask;
    } rows[] = {{"Label44", "MaskEdit800NumPompa", "00"},
                {"Label42", "MaskEdit800SeconRif", "000"},
                {"Label46", "MaskEdit800FineRif", "000"}};
    // One counter runs through the whole pump grid and is raised in the last call of a row.
    // Starting at 1 below the machine code, the loop ends at 4, so the pulses take row 4, the
    // nozzle contact 5, the probe 6 and the code field 7.
    int r = 1;
    for (const auto& row : rows) {
        const Twin t = twinEdits(pump, QLatin1String(row.base), QLatin1String(row.mask));
        t.write->setEnabled(false);  // the reserved-field code opens them
        twinRow(pg, r++, 0, label(pump, row.label), t);
    }
    pg->addWidget(label(pump, "Label43"), r, 0);
    // One value is split over two fields with a comma label between them: three digits before the
    // comma and one after it. Code that reads or fills it has to handle both halves together.
    const Twin high = twinEdits(pump, QStringLiteral("MaskEdit800NumImpH"), QStringLiteral("000"));
    const Twin low = twinEdits(pump, QStringLiteral("MaskEdit800NumImpL"), QStringLiteral("0"));
    high.write->setEnabled(false);
    low.write->setEnabled(false);
    auto* pulsesRead = new QHBoxLayout;
    pulsesRead->addWidget(high.read);
    pulsesRead->addWidget(label(pump, "LabelVirgola1", QStringLiteral(",")));
    pulsesRead->addWidget(low.read);
    auto* pulsesWrite = new QHBoxLayout;
    pulsesWrite->addWidget(high.write);
    pulsesWrite->addWidget(label(pump, "LabelVirgola2", QStringLiteral(",")));
    pulsesWrite->addWidget(low.write);
    auto* calibrate = glyphButton(pump, "SpeedButtonHelpImp", QStyle::SP_MessageBoxQuestion);
    calibrate->setEnabled(false);
    pulsesWrite->addWidget(calibrate);
    pg->addLayout(pulsesRead, r, 1);
    pg->addLayout(pulsesWrite, r++, 2);
    auto* nozzle = label(pump, "Label47");
    auto* nozzleRead = readBox(pump, "CheckBox800ContattoPistolaRead");
    auto* nozzleWrite = checkBox(pump, "CheckBox800ContattoPistolaWrite");
    // A braced list in a range-for needs one element type, so the label and the boxes are cast to
    // their common base.
    for (QWidget* w : {static_cast<QWidget*>(nozzle), static_cast<QWidget*>(nozzleRead),
                       static_cast<QWidget*>(nozzleWrite)})
        w->hide();
    // Hidden widgets take no space, but these three still use up a row number, so they appear in
    // the right place when shown.
    pg->addWidget(nozzle, r, 0);
    pg->addWidget(nozzleRead, r, 1);
    pg->addWidget(nozzleWrite, r++, 2);
    pg->addWidget(label(pump, "Label48"), r, 0);
    pg->addWidget(readBox(pump, "CheckBox800SondaRead"), r, 1);
    pg->addWidget(checkBox(pump, "CheckBox800SondaWrite"), r++, 2);
    pg->addWidget(label(pump, "Label57"), r, 0);
    auto* pw = maskEdit(pump, "MaskEdit800Pw");
    // Six characters are the code; a seventh must still be typed to lock the fields again.
    pw->setMaxLength(12);
    // The width is measured for eight digits although twelve characters may be typed; longer input
    // scrolls inside the field.
    pw->setMaximumWidth(pw->fontMetrics().horizontalAdvance(QStringLiteral("99999999")) + 16);
    pw->setEchoMode(QLineEdit::Password);
    pg->addWidget(pw, r++, 1, 1, 2);
    left->addWidget(pump);
    // The cover is a child of the widget it hides and is not put in the grid. It is created after
    // the controls, which places it above them in the stacking order.
    auto* cover1 = panel(pump, "PanelCopri1Prog800");
    new CoverFilter(pump, cover1);
    cover1->hide();

    // The one-shot corrections of totaliser and stock, and the clock (the part the second cover panel hides).
    auto* amounts = new QWidget(p);
    auto* ag = new QGridLayout(amounts);
    ag->setContentsMargins(0, 0, 0, 0);
    const struct {
        const char* label;
        const char* box;
        const char* field;
        const char* mask;
    } amountRows[] = {{"Label54", "CheckBox800AggiornaTot", "MaskEdit800Tot", "00000000.00"},
                      {"Label55", "CheckBox800Storno", "MaskEdit800Storno", "000000.00"},
                      {"Label56", "CheckBox800Apporto", "MaskEdit800Apporto", "000000"}};
    // The counter starts again because the corrections have a grid of their own; after three rows
    // it is 3, the row of the clock.
    r = 0;
    for (const auto& row : amountRows) {
        ag->addWidget(checkBox(amounts, row.box), r, 0);
        ag->addWidget(label(amounts, row.label), r, 1);
        ag->addWidget(maskEdit(amounts, row.field, QLatin1String(row.mask)), r++, 2);
    }
    auto* clock = new QHBoxLayout;
    clock->addWidget(checkBox(amounts, "CheckBox800Orologio"));
    // A QDateTimeEdit holds a full date and time whatever its format shows, so the date and time
    // pickers each carry a part that the user does not see. In the formats MM is the month and mm
    // the minutes.
    auto* date = named<QDateTimeEdit>(amounts, "DateTimePickerDataVireo");
    date->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    auto* time = named<QDateTimeEdit>(amounts, "DateTimePickerOraVireo");
    time->setDisplayFormat(QStringLiteral("HH:mm"));
    clock->addWidget(date);
    clock->addWidget(time);
    clock->addStretch(1);
    ag->addLayout(clock, r++, 0, 1, 3);
    left->addWidget(amounts);
    auto* cover2 = panel(amounts, "PanelCopri2Prog800");
    new CoverFilter(amounts, cover2);
    cover2->hide();

    // The calibration: both amounts on one row, so the page with it open still fits a laptop screen.
    auto* calc = panel(p, "PanelCalcolaImp");
    auto* cg = new QGridLayout(calc);
    cg->setContentsMargins(6, 4, 6, 4);
    cg->addWidget(label(calc, "Label52"), 0, 0);
    cg->addWidget(maskEdit(calc, "MaskEdit800LitriErogati", QStringLiteral("0000.00")), 0, 1);
    cg->addWidget(label(calc, "Label53"), 0, 2);
    cg->addWidget(maskEdit(calc, "MaskEdit800LitriVireo", QStringLiteral("0000.00")), 0, 3);
    cg->addWidget(bitBtn(calc, "Button800CalcolaImpulsi"), 1, 0, 1, 3);
    cg->addWidget(bitBtn(calc, "ButtonEsciTaratura"), 1, 3);
    calc->hide();
    left->addWidget(calc);
    auto* actions = new QGridLayout;
    actions->addWidget(checkBox(p, "CheckBox800ck"), 0, 0);
    actions->addWidget(bitBtn(p, "Button800Vircard"), 0, 1);
    auto* disable = bitBtn(p, "ButtonDisabilita");
    disable->hide();
    actions->addWidget(disable, 1, 0, 1, 2);
    left->addLayout(actions);
    left->addStretch(1);
    col->addLayout(left, 1);

    // The drivers' codes.
    auto* drivers = new QVBoxLayout;
    drivers->addWidget(label(p, "Label51"));
    auto* codes = named<QTableWidget>(p, "StringGrid800Autisti");
    codes->setColumnCount(2);
    codes->setRowCount(99);
    codes->horizontalHeader()->hide();
    codes->verticalHeader()->hide();
    for (int n = 1; n <= 99; ++n) {
        // Driver n stands in table row n - 1: driver 7 is row 6 and shows "07". The table takes
        // ownership of the items.
        auto* number = new QTableWidgetItem(QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')));
        // Enabled without the editable flag, the number cannot be overwritten; the code item
        // beside it keeps the default flags and can be edited.
        number->setFlags(Qt::ItemIsEnabled);
        codes->setItem(n - 1, 0, number);
        codes->setItem(n - 1, 1, new QTableWidgetItem(QStringLiteral("0000")));
    }
    // The order matters: the fit to contents would undo a width set earlier, and the table's fixed
    // width is added up from both final column widths.
    codes->resizeColumnsToContents();
    codes->setColumnWidth(1, codes->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 16);
    codes->setFixedWidth(codes->columnWidth(0) + codes->columnWidth(1) + 24);
    codes->setMinimumHeight(180);
    drivers->addWidget(codes, 1);
    auto* codeButtons = new QHBoxLayout;
    codeButtons->addWidget(bitBtn(p, "ButtonGeneraCodici"));
    auto* count = maskEdit(p, "MaskEditCodiciCasuali", QStringLiteral("00; "));
    // The start value equals the table's 99 rows, which is also the most that the two-digit mask
    // can hold.
    count->setText(QStringLiteral("99"));
    codeButtons->addWidget(count);
    drivers->addLayout(codeButtons);
    drivers->addWidget(bitBtn(p, "Button800CodiciDefault"));
    drivers->addWidget(bitBtn(p, "ButtonStampaCodici"));
    col->addLayout(drivers);
    return p;
}

QWidget* TFormComPort::buildPanelDisabilitaAutomezzi() {
    auto* p = panel(this, "PanelDisabilitaAutomezzi");
    auto* col = new QVBoxLayout(p);
    col->addWidget(label(p, "Label62"));
    // The blank first entry makes the list index equal the card number: card 7 is "007" at index
    // 7. With the blank at the end the list has 101 entries, so a loop over the cards has to run
    // from 1 to 99.
    QStringList cards{QString()};
    for (int n = 1; n <= 99; ++n) cards << QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
    cards << QString();
    auto* list = listBox(p, "CheckListBoxTessereDisabilitate", cards, true);
    list->setFlow(QListView::TopToBottom);
    list->setWrapping(true);
    // The height gives about ten rows a column, after which the entries wrap into the next one.
    // The row height is taken from entry 0, so the list must be filled before this.
    list->setFixedHeight(list->sizeHintForRow(0) * 10 + 24);
    col->addWidget(list);
    col->addWidget(bitBtn(p, "BitBtnChiudiDisabiliazione", QStringLiteral("OK")), 0, Qt::AlignRight);
    col->addStretch(1);
    return p;
}

QWidget* TFormComPort::buildPanelPreselezione() {
    auto* p = panel(this, "PanelPreselezione");
    auto* g = new QGridLayout(p);
    twinRow(g, 0, 0, label(p, "LabelPreselection"), twinEdits(p, QStringLiteral("MaskEditPreselezione"), QStringLiteral("0000")));
    twinRow(g, 1, 0, label(p, "LabelPreperiod"), twinEdits(p, QStringLiteral("MaskEditPresPeriodo"), QStringLiteral("00000")));
    // Each pair row starts at column 0; the stretch on column 3 keeps the pairs from spreading
    // over the panel's width.
    g->setColumnStretch(3, 1);
    return p;
}

// A single text and no fields. The caller hides this panel and puts it below the stacked pages,
// not among them.
QWidget* TFormComPort::buildPanelLetturaCarta() {
    auto* p = panel(this, "PanelLetturaCarta");
    grid(p, {staticText(p, "StaticText6")}, 1);
    return p;
}
