/*
 * Runs the tank window: it shows one tank's stock, records deliveries and corrections, lists tank
 * levels in a sortable grid and assigns tanks and products to pumps. FormShow fills the window on
 * each show and again after a stock change, and ComboBoxNumCisterneChange brings the fields in
 * line with the chosen tank. The stock goes as text into a hidden field, whose change signal fills
 * the visible one. Whether the pump list is hidden decides if an assignment is under way, so it
 * has to be saved or discarded before that list is hidden. m_quiet holds back the list handlers
 * while code, not the user, moves a selection.
 */
#include "tanks/TFormCisterne.h"

#include "messages/CaptionTranslator.h"
#include "tanks/CloudLevels.h"
#include "tanks/OnlineTankList.h"
#include "tanks/StockChange.h"
#include "tanks/TankCalibrationFile.h"
#include "tanks/TankGrid.h"
#include "platform/GridColumns.h"
#include "platform/SharedFileEdit.h"
#include "platform/WindowKeys.h"

#include <QtGui/QFontDatabase>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

using namespace tanks;

namespace {

constexpr int kWriteFailed = 137, kVolumeUnit = 390, kCancelNeedsEnd = 306, kAssignQuestion = 307, kAssignTitle = 308;

// The object name matters beyond debugging: the constructor's caption table refers to the controls
// by these names, so renaming one here means renaming it there too.
template <class W>
W* make(QWidget* parent, const char* name) {
    auto* w = new W(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

// A list with nothing selected has an empty text, which is no number and therefore gives 99.
int numberOr99(const QString& text) {
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok ? n : 99;
}

// Draws the grid's stocks and update times in the colours that tell low stocks and old readings.
class TankGridDelegate final : public QStyledItemDelegate {
public:
    // The date and the separator come as functions and are asked for at each painting, so a window
    // left open past midnight colours its update times by the new day.
    TankGridDelegate(std::function<QDate()> today, std::function<QString()> separator, QObject* parent)
        : QStyledItemDelegate(parent), m_today(std::move(today)), m_separator(std::move(separator)) {}

protected:
    // The colour is judged from the cell's displayed text, so whatever fills the grid must keep
    // the text format that grid::cellColour reads. Default leaves the palette of the base class
    // untouched.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        switch (grid::cellColour(index.column(), index.data().toString(), m_today(), m_separator())) {
        case grid::Colour::Green: option->palette.setColor(QPalette::Text, Qt::darkGreen); break;
        case grid::Colour::Black: option->palette.setColor(QPalette::Text, Qt::black); break;
        case grid::Colour::Red: option->palette.setColor(QPalette::Text, Qt::red); break;
        case grid::Colour::Default: break;
        }
    }

private:
    std::function<QDate()> m_today;
    std::function<QString()> m_separator;
};

// Entry n stands at index n - 1, so "05" is at index 4. currentTank and the calls that select a
// tank or a pump rely on this offset.
QStringList twoDigitNumbers() {
    QStringList out;
    for (int n = 1; n <= 99; ++n) out.append(QString::asprintf("%02d", n));
    return out;
}

}  // namespace

// The controls must be built before the captions are translated, since the table addresses them by
// object name.
TFormCisterne::TFormCisterne(TankWindowContext ctx, QWidget* parent)
    : QDialog(parent), m_ctx(std::move(ctx)) {
    setObjectName(QStringLiteral("FormCisterne"));
    setWindowTitle(QStringLiteral("Cisterne"));
    buildControls();
    // No default or cancel button: Enter in the tank list presses nothing.
    platform::keysAsDesigned(*this);
    using messages::CaptionProperty;
    // The last number of an Item entry is its index in the product list. Indexes 0 to 6 match the
    // seven products added in buildControls, so a product added there needs a line here.
    static constexpr messages::CaptionAssignment captions[] = {
        {"", CaptionProperty::Caption, 1033},
        {"LabelTitolo", CaptionProperty::Caption, 1034},
        {"SpeedButtonPompeCisterne", CaptionProperty::Hint, 1035},
        {"LabelPompa", CaptionProperty::Caption, 1036},
        {"LabelCisterna", CaptionProperty::Caption, 1037},
        {"BitBtnCancelGiac", CaptionProperty::Caption, 1038},
        {"ComboBoxAbbinaProdottiPompe", CaptionProperty::Item, 1314, 0},
        {"ComboBoxAbbinaProdottiPompe", CaptionProperty::Item, 1315, 1},
        {"ComboBoxAbbinaProdottiPompe", CaptionProperty::Item, 1316, 2},
        {"ComboBoxAbbinaProdottiPompe", CaptionProperty::Item, 1317, 3},
        {"ComboBoxAbbinaProdottiPompe", CaptionProperty::Item, 1318, 4},
        {"ComboBoxAbbinaProdottiPompe", CaptionProperty::Item, 1319, 5},
        {"ComboBoxAbbinaProdottiPompe", CaptionProperty::Item, 1320, 6},
        {"LabelProdotto", CaptionProperty::Caption, 1321},
        {"BitBtnTabellaTaratura", CaptionProperty::Caption, 1382},
        {"BitBtnCorreggiGiacenza", CaptionProperty::Caption, 1383},
        {"BitBtnApportoInCisterna", CaptionProperty::Caption, 1384},
        {"BitBtnStoricoCisterne", CaptionProperty::Caption, 1426},
        {"BitBtnGiacOk", CaptionProperty::Caption, 1444},
        {"BitBtnZuSensor", CaptionProperty::Caption, 1445},
    };
    messages::translateCaptions(*this, m_ctx.messages, captions);
}

// The signals are connected at the very end, after the lists have been filled. Adding the first
// entries moves a list's index from -1 to 0, which would otherwise run the change handlers on a
// window only half built.
void TFormCisterne::buildControls() {
    resize(820, 640);
    auto* layout = new QVBoxLayout(this);
    m_title = make<QLabel>(this, "LabelTitolo");
    layout->addWidget(m_title);

    auto* choice = new QGridLayout;
    m_pumpLabel = make<QLabel>(this, "LabelPompa");
    m_pumps = make<QComboBox>(this, "ComboBoxAbbinaPompeCisterne");
    m_pumps->addItems(twoDigitNumbers());
    // Hidden pump controls mean that no assignment is under way, so the window starts outside
    // assignment mode.
    m_pumpLabel->hide();
    m_pumps->hide();
    choice->addWidget(m_pumpLabel, 0, 0);
    choice->addWidget(m_pumps, 1, 0);
    choice->addWidget(make<QLabel>(this, "LabelCisterna"), 0, 1);
    m_tanks = make<QComboBox>(this, "ComboBoxNumCisterne");
    m_tanks->addItems(twoDigitNumbers());
    choice->addWidget(m_tanks, 1, 1);
    m_assign = make<QToolButton>(this, "SpeedButtonPompeCisterne");
    m_assign->setText(QStringLiteral("P<>C"));
    choice->addWidget(m_assign, 1, 2);
    choice->addWidget(make<QLabel>(this, "LabelProdotto"), 0, 3);
    m_products = make<QComboBox>(this, "ComboBoxAbbinaProdottiPompe");
    m_products->addItems({QStringLiteral("Gasolio"), QStringLiteral("Benzina"), QStringLiteral("Olio 1"),
                          QStringLiteral("Olio 2"), QStringLiteral("Olio 3"), QStringLiteral("Urea"), QStringLiteral("Altro")});
    m_products->setEnabled(false);
    choice->addWidget(m_products, 1, 3);
    layout->addLayout(choice);

    // The stock fields and their two buttons, which PanelNoCist covers when shown.
    auto* stock = new QGridLayout;
    // The stock area and PanelNoCist share one grid cell, and setNoCist shows one of them at a
    // time.
    m_stockArea = new QWidget(this);
    auto* area = new QHBoxLayout(m_stockArea);
    m_hidden = make<QLineEdit>(m_stockArea, "MaskEditGiacenze");
    m_hidden->setReadOnly(true);
    m_hidden->hide();
    m_visible = make<QLineEdit>(m_stockArea, "MaskEditGiacenzeVisibile");
    m_visible->setReadOnly(true);
    QFont big = m_visible->font();
    big.setPointSize(20);
    m_visible->setFont(big);
    // Read-only already stops typing; the filter also keeps other key presses from the two fields,
    // see eventFilter.
    m_hidden->installEventFilter(this);
    m_visible->installEventFilter(this);
    m_delivery = make<QPushButton>(m_stockArea, "BitBtnApportoInCisterna");
    m_correction = make<QPushButton>(m_stockArea, "BitBtnCorreggiGiacenza");
    area->addWidget(m_hidden);
    area->addWidget(m_visible);
    area->addWidget(m_delivery);
    area->addWidget(m_correction);
    stock->addWidget(m_stockArea, 0, 0);
    m_noCist = make<QFrame>(this, "PanelNoCist");
    m_noCist->hide();
    stock->addWidget(m_noCist, 0, 0);
    layout->addLayout(stock);

    auto* buttons = new QHBoxLayout;
    m_register = make<QPushButton>(this, "BitBtnStoricoCisterne");
    m_terminal = make<QPushButton>(this, "BitBtnZuSensor");
    m_table = make<QPushButton>(this, "BitBtnTabellaTaratura");
    m_table->hide();
    m_ok = make<QPushButton>(this, "BitBtnGiacOk");
    m_cancel = make<QPushButton>(this, "BitBtnCancelGiac");
    for (QPushButton* b : {m_register, m_terminal, m_table, m_ok, m_cancel}) buttons->addWidget(b);
    layout->addLayout(buttons);

    m_grid = make<QTableWidget>(this, "StringGridCisterne");
    m_grid->setColumnCount(grid::kColumns);
    m_grid->verticalHeader()->hide();
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    platform::keepColumnsWideEnough(*m_grid);
    // A view does not take ownership of its delegate, so the grid is given as its parent and
    // deletes it.
    m_grid->setItemDelegate(new TankGridDelegate([this] { return m_ctx.services.clock.now().date(); },
                                                 [this] { return m_ctx.decimalSeparator(); }, m_grid));
    layout->addWidget(m_grid, 1);
    m_memo = make<QTextEdit>(this, "Memo");
    m_memo->setReadOnly(true);
    m_memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout->addWidget(m_memo);

    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        // A column sorted ascending sorts descending; any other starts ascending.
        const QTableWidgetItem* h = m_grid->horizontalHeaderItem(column);
        // SortTankGrid puts the mark in front of the header text, so the header itself remembers
        // the direction. The first two characters of the ascending mark are enough for the test.
        SortTankGrid(column, h && h->text().startsWith(QLatin1String(grid::kAscendingMark).left(2)));
    });
    connect(m_grid, &QTableWidget::cellClicked, this, &TFormCisterne::StringGridCisterneClick);
    connect(m_tanks, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_quiet) ComboBoxNumCisterneChange();
    });
    connect(m_pumps, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_quiet) ComboBoxAbbinaPompeCisterneChange();
    });
    // The activated signal comes only from a choice by the user. The product list is also moved by
    // code, in showProductOfTank for one, and currentIndexChanged would then store the shown
    // product for the selected pump.
    connect(m_products, &QComboBox::activated, this, [this] { ComboBoxAbbinaProdottiPompeChange(); });
    connect(m_hidden, &QLineEdit::textChanged, this, [this](const QString& text) {
        // The signed stock from the held text: six digits, a point, two digits. A line of the file that gives no
        // number is shown as a stock not known.
        const auto held = TankStock::parseLine(text);
        // This is the one place that fills the visible field, so code that changes the stock shown
        // sets the hidden text. A held value of 123456 hundredths, for example, appears as
        // "+1234,56".
        m_visible->setText(held ? StockChange::visibleStock(*held) : QStringLiteral("non nota"));
    });
    connect(m_delivery, &QPushButton::clicked, this, &TFormCisterne::BitBtnApportoInCisternaClick);
    connect(m_correction, &QPushButton::clicked, this, &TFormCisterne::BitBtnModificaClick);
    connect(m_register, &QPushButton::clicked, this, &TFormCisterne::BitBtnStoricoCisterneClick);
    connect(m_terminal, &QPushButton::clicked, this, &TFormCisterne::BitBtnZuSensorClick);
    connect(m_table, &QPushButton::clicked, this, &TFormCisterne::BitBtnTabellaTaraturaClick);
    connect(m_assign, &QToolButton::clicked, this, &TFormCisterne::SpeedButtonPompeCisterneClick);
    connect(m_ok, &QPushButton::clicked, this, &TFormCisterne::BitBtnGiacOkClick);
    connect(m_cancel, &QPushButton::clicked, this, &TFormCisterne::BitBtnCancelGiacClick);
}

// isHidden tells whether the list itself was hidden, whatever its window does. isVisible would
// already be false in hideEvent, and FormHide would then skip saving an open assignment.
bool TFormCisterne::assignmentMode() const { return !m_pumps->isHidden(); }

// With nothing selected the index is -1 and the result 0, which is no tank number.
int TFormCisterne::currentTank() const { return m_tanks->currentIndex() + 1; }

// The callers choose the fallback for an empty pump list: 99 when a tank is being stored, 1 when a
// pump's tank is being shown.
int TFormCisterne::currentPump(int fallback) const {
    bool ok = false;
    const int p = m_pumps->currentText().toInt(&ok);
    return ok ? p : fallback;
}

void TFormCisterne::setNoCist(bool shown) {
    m_noCist->setVisible(shown);
    m_stockArea->setVisible(!shown);
}

void TFormCisterne::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. They must not reload the window and reset the user's selection.
    if (!event->spontaneous()) FormShow();
}

// The order matters: the online list fills the grid before it is sorted, and the stock file is
// reloaded before the closing ComboBoxNumCisterneChange reads the table.
void TFormCisterne::FormShow() {
    const QString edition = m_ctx.editionName();
    if (edition == QLatin1String("TARN TQ55")) m_register->hide();
    if (m_ctx.userLevel() == QLatin1String("USER") && m_ctx.settings.userModifica == QLatin1String("NO")) setNoCist(true);
    if (edition == QLatin1String("Vireo") || edition == QLatin1String("Tesk"))
        setNoCist(m_ctx.mainPanelNoPcShown && m_ctx.mainPanelNoPcShown());
    m_ctx.cellPositions.reload();
    bool ok = false;
    const int code = m_ctx.machineCode().trimmed().toInt(&ok);
    // The online list is asked for only with a machine code that is a number other than 0; an
    // empty or non-numeric code skips it.
    if (ok && code != 0) LoadOnlineTankList();
    // Needed even when no list was loaded, because this call also writes the column headers.
    SortTankGrid(0, false);
    // The stock as the file has it now; a missing file leaves the table as it is, and so does one that cannot
    // be read, which is told.
    if (!m_ctx.stock.reload().ok() && !m_ctx.stock.readable().ok())
        m_ctx.services.dialogs.showMessage(TankStock::unreadableMessage(m_ctx.stock.readable().error()));
    const bool family = isCloudBoxFamily(edition);
    if (family) m_table->show();
    // In this case the levels go to the memo, so the grid gives way to it and the memo gets a
    // larger font and more height.
    if (family && m_ctx.settings.fluvexCM == QLatin1String("0000")) {
        m_grid->hide();
        QFont f = m_memo->font();
        f.setPointSize(12);
        m_memo->setFont(f);
        m_memo->setMinimumHeight(400);
        RefreshCloudBoxLevels();
    } else {
        const QString single = m_ctx.settings.soloPompa.trimmed();
        // Both lists are set before any handler may run, so none sees a new pump together with the
        // old tank.
        m_quiet = true;
        if (single.isEmpty()) {
            m_tanks->setCurrentIndex(0);
            m_pumps->setCurrentIndex(0);
        } else {
            bool isNumber = false;
            int pump = single.toInt(&isNumber);
            // A setting that is not a pump number from 1 to 99 falls back to pump 1: "7" selects
            // index 6, while "120" or "abc" selects index 0.
            if (!isNumber || pump < 1 || pump > 99) pump = 1;
            m_pumps->setCurrentIndex(pump - 1);
            m_pumps->setEnabled(false);
            m_tanks->setCurrentIndex(m_ctx.pumps.tank(pump) - 1);
            m_quiet = false;
            ComboBoxNumCisterneChange();
            m_tanks->setEnabled(false);
        }
        m_quiet = false;
    }
    // Called directly because no signal can be relied on: m_quiet held it back, or the index did
    // not change. Without this the fields would keep the stock from before the reload.
    ComboBoxNumCisterneChange();
}

// A list that did not load leaves headers, rows and stock fields as they are. A header without a
// text is skipped and keeps its present one.
void TFormCisterne::LoadOnlineTankList() {
    OnlineTankList list(m_ctx);
    const auto out = list.load();
    if (!out.loaded) return;
    for (int c = 0; c < grid::kColumns; ++c) {
        const auto& text = out.headers[static_cast<size_t>(c)];
        if (!text) continue;
        QTableWidgetItem* h = m_grid->horizontalHeaderItem(c);
        if (!h) m_grid->setHorizontalHeaderItem(c, h = new QTableWidgetItem);
        h->setText(*text);
    }
    setGridRows(out.rows);
    if (out.probeReadingHidesStock) {
        m_register->hide();
        setNoCist(true);
    }
}

// A cell without an item becomes an empty string, so each row has kColumns entries and the sort
// can index any column.
QList<QStringList> TFormCisterne::gridRows() const {
    QList<QStringList> rows;
    for (int r = 0; r < m_grid->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < grid::kColumns; ++c) row.append(m_grid->item(r, c) ? m_grid->item(r, c)->text() : QString());
        rows.append(row);
    }
    return rows;
}

// The table owns its items and deletes the old one when setItem replaces it, so pointers to cells
// must not be kept across this call. A row that is too short is filled with empty texts.
void TFormCisterne::setGridRows(const QList<QStringList>& rows) {
    m_grid->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < grid::kColumns; ++c) m_grid->setItem(r, c, new QTableWidgetItem(rows[r].value(c)));
}

// Header texts are written afresh from the messages, which removes the mark of the column sorted
// before; then the chosen column gets its own. The rows are copied out as text, sorted and written
// back.
void TFormCisterne::SortTankGrid(int column, bool descending) {
    const bool tarn = m_ctx.editionName() == QLatin1String("TARN TQ55");
    for (int c = 0; c < grid::kColumns; ++c) {
        QTableWidgetItem* h = m_grid->horizontalHeaderItem(c);
        if (!h) m_grid->setHorizontalHeaderItem(c, h = new QTableWidgetItem);
        // The TARN TQ55 list fills the headers of columns 1 and 4 itself.
        if (!(tarn && (c == 1 || c == 4))) h->setText(m_ctx.messages.text(grid::kHeaderMessages[c]));
    }
    // Null only for a column outside the grid, as the loop above made a header item for each of
    // its columns.
    QTableWidgetItem* sorted = m_grid->horizontalHeaderItem(column);
    if (!sorted) return;
    sorted->setText(QLatin1String(descending ? grid::kDescendingMark : grid::kAscendingMark) + sorted->text());
    QList<QStringList> rows = gridRows();
    grid::sort(rows, column, descending, m_ctx.decimalSeparator());
    setGridRows(rows);
}

// Column 5 holds the position and opens the map. A click in another column selects the tank, found
// in two steps: the code in column 0 gives the pump, and the pump table gives its tank.
void TFormCisterne::StringGridCisterneClick(int row, int column) {
    const auto cell = [this, row](int c) { return m_grid->item(row, c) ? m_grid->item(row, c)->text() : QString(); };
    if (column == 5) {
        // The position is handed over as a query value of the map page's address, never to a command line.
        if (!cell(5).trimmed().isEmpty() && m_ctx.mapAddress) m_ctx.services.urls.open(m_ctx.mapAddress(cell(5)));
        return;
    }
    const int tank = m_ctx.pumps.tank(grid::pumpOfCode(cell(0)));
    if (tank < 1) return;  // a code without a pump number selects nothing
    m_tanks->setCurrentIndex(tank - 1);
    // Called directly so that a click on the tank already selected refreshes its fields too; the
    // index does not change then and the list sends no signal.
    ComboBoxNumCisterneChange();
}

// An unknown stock is passed on as the raw line from the file. The hidden field's handler cannot
// parse it and shows "non nota", while the tool tip carries the explanation.
void TFormCisterne::ComboBoxNumCisterneChange() {
    const int t = currentTank();
    const auto unknown = m_ctx.stock.unknownLine(t);
    m_hidden->setText(unknown ? *unknown : TankStock::formatLine(TankStock::heldFromStock(m_ctx.stock.stock(t))));
    m_visible->setToolTip(unknown ? TankStock::unknownTankMessage(t, *unknown) : QString());
    // While assigning, choosing a tank also assigns it: with pump 03 selected, choosing tank 05
    // calls setTank(3, 5). The files are written later, by savePumpTables.
    if (assignmentMode()) m_ctx.pumps.setTank(currentPump(99), numberOr99(m_tanks->currentText()));
    showProductOfTank();
}

// Products belong to pumps, so a tank takes that of its lowest-numbered pump: if pumps 4 and 9
// both draw from tank 2, pump 4 decides. A tank without a pump shows entry 0.
void TFormCisterne::showProductOfTank() {
    int product = 0;
    for (int pump = 1; pump <= 99; ++pump) {
        if (m_ctx.pumps.tank(pump) == currentTank()) {
            product = m_ctx.pumps.product(pump);
            break;
        }
    }
    m_products->setCurrentIndex(product);
}

void TFormCisterne::ComboBoxAbbinaPompeCisterneChange() {
    const int pump = currentPump(1);
    // Showing a pump's tank is not a new assignment. The tank handler would store it again and
    // look up the product by tank.
    m_quiet = true;
    m_tanks->setCurrentIndex(m_ctx.pumps.tank(pump) - 1);
    m_quiet = false;
    // Read from the pump itself, because another pump on the same tank may have a different
    // product.
    m_products->setCurrentIndex(m_ctx.pumps.product(pump));
}

// The product is stored as its index in the list, so the order of the entries is part of the saved
// data and must not change.
void TFormCisterne::ComboBoxAbbinaProdottiPompeChange() {
    bool ok = false;
    const int pump = m_pumps->currentText().toInt(&ok);
    if (ok) m_ctx.pumps.setProduct(pump, m_products->currentIndex());
}

// Yes only opens the pump and product lists. What is chosen there is written when the window is
// confirmed, closed or hidden.
void TFormCisterne::SpeedButtonPompeCisterneClick() {
    const int answer = m_ctx.services.dialogs.messageBox(m_ctx.messages.text(kAssignQuestion), m_ctx.messages.text(kAssignTitle),
                                                         platform::Dialogs::YesNo, platform::Dialogs::Question);
    if (answer != platform::Dialogs::Yes) {
        // No: nothing of the assignment is to be saved, by the next OK or hide or a later Yes.
        m_ctx.pumps.discardChanges();
        endAssignmentMode();
        // The discarded changes may have included the product on display, so it is looked up
        // again.
        showProductOfTank();
        return;
    }
    m_title->hide();
    m_pumpLabel->show();
    m_pumps->show();
    m_products->setEnabled(true);
}

// Hiding the pump list is what makes assignmentMode false. Callers must save first, since FormHide
// writes nothing afterwards.
void TFormCisterne::endAssignmentMode() {
    m_title->show();
    m_pumpLabel->hide();
    m_pumps->hide();
    m_products->setEnabled(false);
}

void TFormCisterne::BitBtnGiacOkClick() {
    const QString edition = m_ctx.editionName();
    const bool savesHere = edition != QLatin1String("ZUBOX") && edition != QLatin1String("ZUBOX KDX") &&
                           edition != QLatin1String("TARN TQ55") && edition != QLatin1String("FLUVEXA");
    // Hiding saves the assignment in every edition; saved here first, a failure keeps the window open on it.
    if ((savesHere || assignmentMode()) && !savePumpTables(assignmentMode())) return;
    // Ended before hiding, so that FormHide does not save the same tables a second time.
    endAssignmentMode();
    hide();
}

// True also when some pumps kept another station's setting, as that is told but does not hold the
// window open. False means that the failure has already been logged and shown, so callers add no
// message of their own.
bool TFormCisterne::savePumpTables(bool withTanks) {
    const auto st = m_ctx.pumps.save(withTanks);
    if (st.ok()) {
        // The pumps another station set otherwise meanwhile keep its setting: the user is told which.
        if (!st.value().isEmpty())
            m_ctx.services.dialogs.showMessage(platform::keptElsewhereMessage(
                QLatin1String(PumpAssignment::kTankFile) + QStringLiteral(", ") + QLatin1String(PumpAssignment::kProductFile),
                st.value()));
        return true;
    }
    m_ctx.services.log.logEvent(shell::EventLog::Errors, st.error().detail);
    m_ctx.services.dialogs.showMessage(m_ctx.messages.text(kWriteFailed) + QLatin1Char(' ') + st.error().detail);
    return false;
}

void TFormCisterne::BitBtnCancelGiacClick() {
    if (assignmentMode()) {
        m_ctx.services.beeper.beep();
        m_ctx.services.dialogs.showMessage(m_ctx.messages.text(kCancelNeedsEnd));
        m_ctx.services.end.request();
        endAssignmentMode();  // so hiding saves nothing
    }
    hide();
}

void TFormCisterne::closeEvent(QCloseEvent* event) {
    // The close box saves the assignment as OK does, and stays open on a table that could not be written.
    if (assignmentMode() && !savePumpTables(true)) {
        // An ignored close event leaves the window open with the assignment still in place, so the
        // user can try again.
        event->ignore();
        return;
    }
    // Must come before the base class, whose closeEvent hides the dialog and so leads to FormHide,
    // which would save again.
    endAssignmentMode();
    QDialog::closeEvent(event);
}

void TFormCisterne::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    // Hide events sent by the window system, as on minimising, must not end an assignment the user
    // is still working on.
    if (!event->spontaneous()) FormHide();
}

// Catches the ways out that do not save for themselves, such as the terminal button. The result is
// not used: the window is already hidden, and savePumpTables has told of a failure.
void TFormCisterne::FormHide() {
    if (assignmentMode()) savePumpTables(true);
    endAssignmentMode();
}

// The button's caption serves as the box title and also goes into the register note and the log,
// so the translated text ends up in the records. A cancelled box is passed on as no answer, and
// StockChange decides what follows.
void TFormCisterne::stockChanged(bool isDelivery) {
    const QString caption = (isDelivery ? m_delivery : m_correction)->text();
    const auto answer = m_ctx.services.dialogs.inputQuery(caption, m_ctx.messages.text(kVolumeUnit) + QLatin1Char(':'), QString());
    StockChange change(m_ctx);
    const StockChange::Texts texts{windowTitle(), caption, m_tanks->currentText()};
    const auto out = isDelivery ? change.delivery(currentTank(), answer, texts) : change.correction(currentTank(), answer, texts);
    // StockChange has shown its own message for a refusal, so the window stays as it is.
    if (!out.done) return;
    m_memo->clear();
    m_memo->append(out.memoLine);
    // Comes after the memo line because it reloads the stock file and fills the fields from it.
    // With cloud-box levels it may also clear the memo or add lines to it.
    FormShow();
}

void TFormCisterne::BitBtnApportoInCisternaClick() { stockChanged(true); }

void TFormCisterne::BitBtnModificaClick() { stockChanged(false); }

void TFormCisterne::BitBtnStoricoCisterneClick() {
    if (m_ctx.showRegisterWindow) m_ctx.showRegisterWindow();
}

void TFormCisterne::BitBtnZuSensorClick() {
    // Hiding first runs FormHide at once, so an open assignment is saved before the terminal
    // appears.
    hide();
    if (m_ctx.showTerminal) m_ctx.showTerminal();
}

void TFormCisterne::BitBtnTabellaTaraturaClick() {
    const auto show = [this](const QStringList& lines) {
        m_memo->clear();
        for (const QString& l : lines) m_memo->append(l);
    };
    // The function is handed to run and also shows what run returns. Each call clears the memo, so
    // the final lines replace any shown on the way.
    show(TankCalibrationFile(m_ctx.services, m_ctx.messages).run(currentTank(), show));
}

// Probe readings and stocks are independent results. The stocks come second on purpose: when both
// arrive, their lines follow the probe lines and the stock fields end up visible again.
void TFormCisterne::RefreshCloudBoxLevels() {
    CloudLevels levels(m_ctx);
    const auto out = levels.refresh();
    if (out.probesShown) {
        m_memo->clear();
        for (const QString& l : out.probeMemo) m_memo->append(l);
        setNoCist(true);
    }
    if (out.stocksTaken) {
        setNoCist(false);
        for (const QString& l : out.stockMemo) m_memo->append(l);
        // Tank 1 is selected silently because FormShow calls ComboBoxNumCisterneChange itself
        // right after this.
        m_quiet = true;
        m_tanks->setCurrentIndex(0);
        m_quiet = false;
    }
}

bool TFormCisterne::eventFilter(QObject* watched, QEvent* event) {
    // The stock fields take only the left and right arrow keys.
    if ((watched == m_hidden || watched == m_visible) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Returning true swallows the key press before the field sees it, so even Tab does not
        // move the focus out of these fields.
        return key != Qt::Key_Left && key != Qt::Key_Right;
    }
    return QDialog::eventFilter(watched, event);
}
