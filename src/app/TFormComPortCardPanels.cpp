// The main window's card editor (PanelVirdesk) with its vehicle and driver pages.
#include "app/TFormComPort.h"

#include "app/AppContext.h"
#include "app/MainWindowControls.h"
#include "cards/CardShow.h"

#include <QtWidgets/QDateTimeEdit>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTableWidget>

using namespace mainWindowControls;

// Builds the card editor and two of its pages, vehicle and driver. The editor stacks a header
// shared by the card kinds, a row of buttons, one grid cell in which the pages lie over each
// other, and the reading notice. Most values come as a pair, one control for the card as read and
// one for the card as edited, named from a common base. The methods settle only layout, names and
// start states; lists are filled with blank rows whose texts and values have to be set later, by
// index.
QWidget* TFormComPort::buildPanelVirdesk() {
    auto* p = panel(this, "PanelVirdesk");
    auto* col = new QVBoxLayout(p);

    // The header every card kind shares: one column a field, the card as read above the card as edited.
    auto* head = new QGridLayout;
    head->addWidget(label(p, "Label1"), 0, 0);
    head->addWidget(label(p, "Label9"), 0, 1);
    head->addWidget(label(p, "Label10"), 0, 2);
    head->addWidget(label(p, "Label15"), 0, 3);
    // Both halves of a pair come from one base name, so a change of that name renames the read and
    // the write field together.
    const Twin customer = twinEdits(p, QStringLiteral("MaskEditCodiceMacchina"), QStringLiteral("00000"));
    const Twin number = twinEdits(p, QStringLiteral("MaskEditNumeroCarta"), QStringLiteral("0000"));
    // The customer code can be seen and copied on the write side but not typed.
    customer.write->setReadOnly(true);
    head->addWidget(customer.read, 1, 0);
    head->addWidget(customer.write, 2, 0);
    head->addWidget(number.read, 1, 1);
    head->addWidget(number.write, 2, 1);
    // The read and write boxes get the same number of blank entries, five kinds and four states,
    // so an index can be carried from one to the other. Change both counts together.
    auto* kindRead = comboBox(p, "ComboBoxTipoCartaRead", blanks(5), false);
    auto* stateRead = comboBox(p, "ComboBoxStatoRead", blanks(4), false);
    kindRead->setEnabled(false);
    stateRead->setEnabled(false);
    head->addWidget(kindRead, 1, 2);
    head->addWidget(comboBox(p, "ComboBoxTipoCartaWrite", blanks(5), false), 2, 2);
    head->addWidget(stateRead, 1, 3);
    head->addWidget(comboBox(p, "ComboBoxStatoWrite", blanks(4), false), 2, 3);
    // Despite its name this is an edit field, not a label, so a lookup by name must expect that
    // type. Read-only, unlike disabled, still lets the number be selected and copied.
    auto* uid = maskEdit(p, "LabelUID");
    uid->setReadOnly(true);
    uid->hide();
    head->addWidget(label(p, "LabelUIDscritta", QStringLiteral("UID")), 0, 4);
    head->addWidget(uid, 1, 4);
    head->addWidget(bitBtn(p, "SpeedButtonUID", QStringLiteral("UID num")), 2, 4);
    auto* marks = new QHBoxLayout;
    auto* idValid = readBox(p, "CheckBoxIdValido");
    auto* ck = readBox(p, "CheckBoxCK");
    auto* zuPass = checkBox(p, "CheckBoxZuPass", QStringLiteral("zuPass"));
    // The box begins as a display: it cannot be ticked by hand until other code enables it.
    zuPass->setEnabled(false);
    auto* backup = checkBox(p, "CheckBox1", QStringLiteral("BackUp"));
    backup->hide();
    for (QWidget* w : {static_cast<QWidget*>(idValid), static_cast<QWidget*>(ck), static_cast<QWidget*>(zuPass),
                       static_cast<QWidget*>(backup)})
        marks->addWidget(w);
    // The stretch stands between the marks and the QR button, so the button keeps to the right
    // edge when it is shown.
    marks->addStretch(1);
    auto* qr = bitBtn(p, "ButtonQRcode", QStringLiteral("VirQRcode"));
    qr->hide();
    marks->addWidget(qr);
    head->addLayout(marks, 3, 0, 1, 5);
    // The four shared fields divide the spare width equally; the UID column, number 4, gets only
    // what its controls need.
    for (int c = 0; c < 4; ++c) head->setColumnStretch(c, 1);
    col->addLayout(head);

    auto* buttons = new QGridLayout;
    const char* names[] = {"ButtonLeggiCarta", "ButtonScriviCarta", "ButtonScriviContinua",
                           "ButtonCarica",     "ButtonSalva",       "BitBtnVirdeskEsci"};
    // The bound is written out and has to match the six names above. The index is also the grid
    // column, so the order of the names is the order on screen.
    for (int i = 0; i < 6; ++i) buttons->addWidget(bitBtn(p, names[i]), 0, i);
    col->addLayout(buttons);

    // One card kind's page at a time, all in one place; the vehicle card's page is the design's. The disabled
    // cards' list opens over the programming card's page, which holds its button, and closes with its OK.
    auto* pages = new QGridLayout;
    // The builders run in the order of this list, and later pages lie above earlier ones in the
    // shared cell. That puts the disabled cards' list above the programming page it opens over.
    for (QWidget* page : {buildPanelAutomezzi(), buildPanelAutisti(), buildPanelScaricoDati(), buildPanelProg800(),
                          buildPanelDisabilitaAutomezzi(), buildPanelPreselezione()}) {
        // The builders parent their pages to the main window, so they are moved here.
        // QWidget::setParent hides the widget it moves, which is why the visibility must be set
        // after it and not before.
        page->setParent(p);
        page->setVisible(page->objectName() == QLatin1String("PanelAutomezzi"));
        // Without a filled background the programming page would show through the disabled cards'
        // list, since both can be visible in the same cell.
        page->setAutoFillBackground(true);
        pages->addWidget(page, 0, 0);
    }
    col->addLayout(pages);
    // The notice has a row of its own below the pages, so showing it does not require hiding the
    // current page.
    QWidget* reading = buildPanelLetturaCarta();
    reading->setParent(p);
    reading->hide();
    col->addWidget(reading);
    return p;
}

// The grid has six columns, two groups of three. Row 0 holds the vehicle number and the litre
// maximum, row 1 the functions, row 2 the block marks, and row 3 the kilometre and limit panels
// side by side.
QWidget* TFormComPort::buildPanelAutomezzi() {
    auto* p = panel(this, "PanelAutomezzi");
    auto* g = new QGridLayout(p);
    // A pair row takes three columns, for the label, the read field and the write field; the
    // second group on this line therefore starts at column 3.
    twinRow(g, 0, 0, label(p, "Label11"), twinEdits(p, QStringLiteral("MaskEditNumeroAutomezzo"), QStringLiteral("0000")));
    twinRow(g, 0, 3, label(p, "Label16"), twinEdits(p, QStringLiteral("MaskEditLitriMax"), QStringLiteral("0000")));

    // The functions row spans the page, so the two lists with long unit names fit beside their options.
    auto* functions = new QHBoxLayout;
    functions->addWidget(label(p, "Label13"), 0, Qt::AlignTop);
    // Seven blank rows in both lists, so a function has the same index on the read and the write
    // side. The texts are not set here.
    auto* read = listBox(p, "CheckListBoxFunzioniRead", blanks(7), true);
    auto* write = listBox(p, "CheckListBoxFunzioniWrite", blanks(7), true);
    read->setEnabled(false);
    // As wide as the longest function name with the longest unit names, beside its check box.
    for (QListWidget* l : {read, write}) {
        // The height is worked out from row 0, so it depends on the blank rows being there
        // already. The 7 has to follow the row count given to blanks().
        l->setFixedHeight(l->sizeHintForRow(0) * 7 + 8);
        int widest = 0;
        // These texts are only measured and are not put in the lists. The rows are still blank at
        // this point, so their contents could not give the width; a longer function or unit name
        // has to be added here to be allowed for.
        for (const char* text : {"Richiesta  Kilometres", "Limitazione Litres periodo", "Limitazione Gallon periodo",
                                 "Limitazione Quarts periodo"})
            widest = qMax(widest, l->fontMetrics().horizontalAdvance(QLatin1String(text)));
        l->setMinimumWidth(widest + 48);
    }
    functions->addWidget(read);
    functions->addWidget(write);
    auto* options = new QGridLayout;
    // The decreasing litre limit and the secret code sit beside the functions that turn them on.
    const Twin limit = twinEdits(p, QStringLiteral("MaskEditLimita"), QStringLiteral("0000.00"));
    const Twin secret = twinEdits(p, QStringLiteral("MaskEditCodice"), QStringLiteral("0000"));
    options->addWidget(limit.read, 0, 0);
    options->addWidget(limit.write, 0, 1);
    options->addWidget(secret.read, 1, 0);
    options->addWidget(secret.write, 1, 1);
    options->addWidget(readBox(p, "CheckBoxPresDaTastRead"), 2, 0);
    options->addWidget(checkBox(p, "CheckBoxPresDaTastWrite"), 2, 1);
    // Row 3 is empty and takes the spare height, so the options stay level with the top of the
    // function lists.
    options->setRowStretch(3, 1);
    functions->addLayout(options);
    g->addLayout(functions, 1, 0, 1, 6);
    g->addWidget(readBox(p, "CheckBoxBloccoRead"), 2, 0, Qt::AlignRight);
    g->addWidget(checkBox(p, "CheckBoxBloccoWrite"), 2, 1, 1, 5);

    // The kilometre fields sit in a named panel, so they can be shown, hidden or disabled in one
    // call.
    auto* km = panel(p, "PanelChilometri");
    auto* kg = new QGridLayout(km);
    // One entry makes one row: label name, base name of the pair and mask. The consumption bounds
    // have one decimal, the other values none.
    const struct {
        const char* label;
        const char* base;
        const char* mask;
    } kmRows[] = {{"Label17", "MaskEditKmUltimo", "000000"},
                  {"Label18", "MaskEditAutonomia", "0000"},
                  {"Label19", "MaskEditMinKm", "0000"},
                  {"Label20", "MaskEditConsumoDa", "00.0"},
                  {"Label21", "MaskEditConsumoA", "00.0"}};
    int r = 0;
    for (const auto& row : kmRows)
        twinRow(kg, r++, 0, label(km, row.label), twinEdits(km, QLatin1String(row.base), QLatin1String(row.mask)));
    g->addWidget(km, 3, 0, 1, 3);
    auto* limits = panel(p, "PanelLimitazioni");
    auto* lg = new QGridLayout(limits);
    lg->addWidget(label(limits, "Label22"), 0, 0, 1, 3);
    const struct {
        const char* label;
        const char* base;
    } limitRows[] = {{"Label23", "MaskEditProdotto"}, {"Label24", "MaskEditPompa"}, {"Label25", "MaskEditSocieta"}};
    // Row 0 is taken by the heading over all three columns, so the pairs start at 1. The loop
    // leaves the counter at 4, the first empty row, which then receives the stretch.
    r = 1;
    for (const auto& row : limitRows)
        twinRow(lg, r++, 0, label(limits, row.label), twinEdits(limits, QLatin1String(row.base), QStringLiteral("00")));
    lg->setRowStretch(r, 1);
    g->addWidget(limits, 3, 3, 1, 3);
    return p;
}

// Five rows: the driver's number and secret code, the functions, the pump list, what the pass
// device left on the card, and the device's parameters. The pump list starts hidden and takes no
// height until it is shown.
QWidget* TFormComPort::buildPanelAutisti() {
    auto* p = panel(this, "PanelAutisti");
    auto* g = new QGridLayout(p);
    auto* numbers = new QHBoxLayout;
    const Twin driver = twinEdits(p, QStringLiteral("MaskEditNumeroAutista"), QStringLiteral("0000"));
    const Twin secret = twinEdits(p, QStringLiteral("MaskEditCodiceAutista"), QStringLiteral("0000"));
    numbers->addWidget(driver.read);
    numbers->addWidget(driver.write);
    numbers->addSpacing(24);
    numbers->addWidget(secret.read);
    numbers->addWidget(secret.write);
    numbers->addStretch(1);
    g->addWidget(label(p, "Label26"), 0, 0);
    g->addLayout(numbers, 0, 1, 1, 4);
    g->addWidget(label(p, "Label27"), 1, 0, Qt::AlignTop);
    auto* functions = new QHBoxLayout;
    auto* read = listBox(p, "CheckListBoxFunzioniAutistaRead", blanks(3), true);
    auto* write = listBox(p, "CheckListBoxFunzioniAutistaWrite", blanks(3), true);
    read->setEnabled(false);
    // Both lists get a fixed least width instead of a measured one; the 3 in the height has to
    // match the three blank rows.
    for (QListWidget* l : {read, write}) {
        l->setFixedHeight(l->sizeHintForRow(0) * 3 + 8);
        l->setMinimumWidth(220);
        functions->addWidget(l);
    }
    functions->addStretch(1);
    g->addLayout(functions, 1, 1, 1, 4);
    // Pump n stands at index n - 1: pump 7 is "07" at index 6, and "ON" comes last at index 99.
    // This differs from the disabled cards' list, where a leading blank makes index and number
    // equal.
    QStringList pumps;
    for (int n = 1; n <= 99; ++n) pumps << QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
    pumps << QStringLiteral("ON");
    auto* pumpList = listBox(p, "CheckListBoxPompeAutista", pumps, true);
    pumpList->setFlow(QListView::TopToBottom);
    pumpList->setWrapping(true);
    // The height gives about five rows a column, so the 100 entries wrap into some twenty columns.
    pumpList->setFixedHeight(pumpList->sizeHintForRow(0) * 5 + 24);
    pumpList->hide();
    g->addWidget(pumpList, 2, 0, 1, 5);

    // What the pass device left on the card: label and value, three pairs a row. The rows of this page, the
    // tallest of the card's pages, stand close together so it fits a laptop screen.
    g->setVerticalSpacing(2);
    auto* pass = new QWidget(p);
    auto* pg = new QGridLayout(pass);
    pg->setContentsMargins(0, 0, 0, 0);
    pg->setVerticalSpacing(2);
    // The order of the entries is the order on screen, so a new entry moves those after it. A null
    // labelText passes an empty string to label(), and a null hint leaves the field without one.
    const struct {
        const char* label;
        const char* labelText;
        const char* field;
        const char* hint;
    } passRows[] = {
        {"Label73", nullptr, "MaskEditVpUltimaAbilitazione", "Data e ora dell'abilitazione"},
        {"Label74", nullptr, "MaskEditVpNumMezzo", nullptr},
        {"LabelVpNumero", "nVP:", "MaskEditVpNumVirpass", nullptr},
        {"LabelVpCm", "cm:", "MaskEditVPCodMac", nullptr},
        {"Label76", nullptr, "MaskEditVpContaMetri", nullptr},
        {"Label77", nullptr, "MaskEditVpContaMinuti", nullptr},
        {"Label79", nullptr, "MaskEditVpFermo", nullptr},
        {"Label80", nullptr, "MaskEditVpSalita", nullptr},
        {"Label81", nullptr, "MaskEditVpDiscesa", nullptr},
        {"Label82", nullptr, "MaskEditVpMetriUltimoRif", "Km alla precedente abilitazione"},
        {"Label83", nullptr, "MaskEditVpMinUltimoRif", "Ore alla precedente abilitazione"},
        {"Label84", nullptr, "MaskEditVPLivAb", nullptr},
        {"Label100", nullptr, "MaskEditVpMediaAcc", nullptr},
        {"Label78", nullptr, "MaskEditVpDestPiuDistante", "Posizione piu' distante raggiunta dalla partenza"},
    };
    // The counter gives the place: i / 3 is the row, (i % 3) * 2 the label's column, and the value
    // stands one column further. Entry 7 goes to row 2 with its label in column 2 and its value in
    // column 3.
    int i = 0;
    for (const auto& row : passRows) {
        auto* e = shownField(pass, row.field);
        if (row.hint) designHint(e, QString::fromUtf8(row.hint));
        // The date and time and the farthest place show whole.
        if (e->objectName() == QLatin1String("MaskEditVpUltimaAbilitazione"))
            e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("00/00/00 00:00:00")) + 16);
        // The width is measured from the constant that stands for an unknown place, so the field
        // follows if that text changes.
        if (e->objectName() == QLatin1String("MaskEditVpDestPiuDistante"))
            e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QLatin1String(cards::kFarthestUnknown)) + 16);
        pg->addWidget(label(pass, row.label, row.labelText ? QString::fromUtf8(row.labelText) : QString()), i / 3,
                      (i % 3) * 2);
        pg->addWidget(e, i / 3, (i % 3) * 2 + 1);
        ++i;
    }
    // The coordinates field starts hidden and is added last to the tool row, so the buttons before
    // it keep their places when it appears.
    auto* route = maskEdit(pass, "MaskEditVpUltimaPos");
    designHint(route, QStringLiteral("Coordinate GPS al momento dell'abilitazione"));
    route->hide();
    auto* rifo = checkBox(pass, "CheckBoxVPRifoAbilitato");
    // This box reports what the device allowed; being disabled, it cannot be ticked by the user.
    rifo->setEnabled(false);
    designHint(rifo, QStringLiteral("Rifronimento abilitato dall'virpass"));
    auto* azzera = bitBtn(pass, "ButtonAzzeraUltimoRif");
    designHint(azzera, QStringLiteral("Azzera i parametri precedenti per sbloccare il rifornimento"));
    auto* sb1 = glyphButton(pass, "SpeedButton1", QStyle::SP_FileDialogInfoView);
    designHint(sb1, QStringLiteral("Visualizza parametri Mezzo dell'virpass."));
    auto* sb2 = glyphButton(pass, "SpeedButton2", QStyle::SP_DirLinkIcon);
    designHint(sb2, QStringLiteral("Guarda sulla mappa il percorso piu' breve per raggiungere la posizione"));
    auto* tools = new QHBoxLayout;
    for (QWidget* w : {static_cast<QWidget*>(rifo), static_cast<QWidget*>(azzera), static_cast<QWidget*>(sb1),
                       static_cast<QWidget*>(sb2), static_cast<QWidget*>(route)})
        tools->addWidget(w);
    tools->addStretch(1);
    // The tools fill what is left of the last row. Fourteen entries leave i at 14, so they start
    // at row 4, column 4 and span 2 columns. Had the entries filled their last row, the tools
    // would get a new row and all 6 columns.
    pg->addLayout(tools, i / 3, (i % 3) * 2, 1, 6 - (i % 3) * 2);
    // The odd columns hold the values, so the spare width goes to them and the labels stay as wide
    // as their text.
    for (int c = 1; c < 6; c += 2) pg->setColumnStretch(c, 1);
    g->addWidget(pass, 3, 0, 1, 5);

    // The pass device's parameters: label and value, two pairs a row (the labels are long).
    auto* par = panel(p, "PanelVirpassPar");
    auto* vg = new QGridLayout(par);
    vg->setContentsMargins(6, 4, 6, 4);
    vg->setVerticalSpacing(2);
    const struct {
        const char* label;
        const char* labelText;
        const char* field;
    } parRows[] = {
        {"Label87", nullptr, "MaskEditVpTIMEOUTPOS"},    {"Label88", nullptr, "MaskEditVpMINOREKMORA"},
        {"Label89", nullptr, "MaskEditVpMAGGIOREKMORA"}, {"Label90", nullptr, "MaskEditVpNUMMINSAT"},
        {"Label91", nullptr, "MaskEditVpSECMIN"},        {"Label92", nullptr, "MaskEditVpMAXDISTANZA"},
        {"Label93", nullptr, "MaskEditVpMOVIMENTO"},     {"Label94", nullptr, "MaskEditVpTEMPOERRATO"},
        {"LabelVpSD", "SD:", nullptr},                   {"LabelVpFirm", "Firm:", "MaskEditVpFirmware"},
    };
    i = 0;
    for (const auto& row : parRows) {
        // A null field name stands for the one value shown as a check box, the SD mark. A second
        // such entry would create another box of the same name. The casts give both branches of
        // the conditional one type.
        QWidget* value = row.field ? static_cast<QWidget*>(shownField(par, row.field))
                                   : static_cast<QWidget*>(readBox(par, "CheckBoxVpSD"));
        // The same reckoning as above with two pairs a row: entry 9 goes to row 4, its label in
        // column 2 and its value in column 3.
        vg->addWidget(label(par, row.label, row.labelText ? QString::fromUtf8(row.labelText) : QString()), i / 2,
                      (i % 2) * 2);
        vg->addWidget(value, i / 2, (i % 2) * 2 + 1);
        ++i;
    }
    // Rounding up gives the first free row for an odd count too: 10 entries give 5, and 11 would
    // give 6. From here the counter is raised by hand in the last call of a row.
    int row = (i + 1) / 2;
    // The speed limits: V1 <= V2 <= V3, then the greatest speed.
    vg->addWidget(label(par, "Label95"), row, 0);
    // The three limits share one grid cell through a layout of their own, so the columns of the
    // grid stay at two pairs.
    auto* speeds = new QHBoxLayout;
    for (const char* name : {"MaskEditVpV1", "MaskEditVpV2", "MaskEditVpV3"}) speeds->addWidget(shownField(par, name));
    vg->addLayout(speeds, row, 1);
    vg->addWidget(label(par, "Label96"), row, 2);
    vg->addWidget(shownField(par, "MaskEditVpVMAX"), row++, 3);
    vg->addWidget(label(par, "Label86"), row, 0);
    // The entries have fixed texts, at indexes 0 to 3 in this order. The box is disabled, so it
    // shows the route kind without letting it be changed.
    auto* percorso = comboBox(par, "ComboBoxTipoPercorso",
                              {QStringLiteral("AUTOMATICO"), QStringLiteral("SOLO CITTA'"),
                               QStringLiteral("AUTOSTRADALE"), QStringLiteral("CAVA/CANTIERE")},
                              false);
    percorso->setEnabled(false);
    vg->addWidget(percorso, row, 1);
    vg->addWidget(label(par, "Label97"), row, 2);
    auto* logs = new QHBoxLayout;
    auto* debug = shownField(par, "MaskEditVpDebug");
    // The debug field is hidden while the button beside it stays visible; a value put in the field
    // is not seen on screen.
    debug->hide();
    logs->addWidget(debug);
    logs->addWidget(glyphButton(par, "SpeedButtonAdLog", QStyle::SP_FileDialogDetailedView));
    logs->addStretch(1);
    vg->addLayout(logs, row++, 3);
    // The four log marks and their close button both start hidden, so opening or closing the list
    // has to change the two together.
    auto* logList = listBox(par, "CheckListBoxLog", blanks(4), true);
    logList->setEnabled(false);
    logList->setFixedHeight(logList->sizeHintForRow(0) * 4 + 8);
    logList->hide();
    auto* closeLog = bitBtn(par, "ButtonChiudiLog");
    closeLog->hide();
    // The counter is 7 here: the list takes row 7 under the second pair of columns, and its close
    // button row 8.
    vg->addWidget(logList, row, 2, 1, 2);
    vg->addWidget(closeLog, row + 1, 3);
    auto* boxes = new QHBoxLayout;
    boxes->addWidget(checkBox(par, "CheckBoxVpProgPerc", QStringLiteral("Riprog.Dati Perc.")));
    boxes->addWidget(checkBox(par, "CheckBoxVpProgParam", QStringLiteral("Riprog,Param.")));
    boxes->addWidget(bitBtn(par, "ButtonVpEdit", QStringLiteral("EDIT")));
    boxes->addStretch(1);
    // The boxes and the EDIT button use the left half of the same row 7, beside the log list and
    // not below it, so an opened list does not cover them.
    vg->addLayout(boxes, row, 0, 1, 2);
    vg->setColumnStretch(1, 1);
    vg->setColumnStretch(3, 1);
    // The parameters come last on the page, below the values from the card, in a panel that can be
    // shown or hidden by itself.
    g->addWidget(par, 4, 0, 1, 5);
    return p;
}
