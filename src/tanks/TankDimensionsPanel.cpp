/*
 * Turns a shape and three typed dimensions into a live litres preview and, on request, a gauge
 * table. The widgets are the only store of the sizes: dimensions() reads them afresh each time. An
 * edit arrives through textChanged, may move the test level to about three quarters of the tank's
 * height, and ends in UpdateGeometryPreview. Generating writes straight into the grid and table
 * passed by reference, so both must outlive the panel.
 */
#include "tanks/TankDimensionsPanel.h"

#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace tanks {
namespace {

constexpr int kShapeCaptions = 1441;  // 1441-1443
// One row per shape, in the order of TankDimensions::Shape, and one message number each for X, Y
// and Z. Text 603 stands at Y for a vertical cylinder and at X for a box, the dimension that is
// the height in each case.
constexpr int kLabelTexts[3][3] = {{600, 601, 602}, {600, 603, 602}, {603, 604, 605}};
// Only the up button stops here; typing can reach 9999, as the input mask takes four digits.
constexpr int kStepTop = 5000;

// The parent owns the new widget, so nothing here deletes it.
template <class W>
W* make(QWidget* parent, const char* name) {
    auto* w = new W(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

}  // namespace

TankDimensionsPanel::TankDimensionsPanel(const messages::MessageTable& messages, TableGrid& grid, GaugeTable& table,
                                         QWidget* parent)
    : QFrame(parent), m_messages(messages), m_grid(grid), m_table(table) {
    setObjectName(QStringLiteral("PanelZusDimensioni"));
    setFrameShape(QFrame::Panel);
    // The layout must be installed before the first addField call, which fetches it through
    // layout() and casts it to QGridLayout.
    auto* layout = new QGridLayout(this);

    auto* shapes = make<QGroupBox>(this, "RadioGroupTipoCisterna");
    auto* shapeLayout = new QVBoxLayout(shapes);
    auto* group = new QButtonGroup(shapes);
    for (int i = 0; i < 3; ++i) {
        // The place in m_shapes is the shape number that dimensions() reports, so the order of the
        // captions must follow TankDimensions::Shape.
        m_shapes[i] = new QRadioButton(messages.text(kShapeCaptions + i), shapes);
        group->addButton(m_shapes[i], i);
        shapeLayout->addWidget(m_shapes[i]);
    }
    m_shapes[0]->setChecked(true);
    layout->addWidget(shapes, 0, 0, 1, 3);

    m_labels[0] = make<QLabel>(this, "LabelZusX");
    m_labels[1] = make<QLabel>(this, "LabelZusY");
    m_labels[2] = make<QLabel>(this, "LabelZusZ");
    m_x = addField("MaskEditZusX", "UpDownZusX", 1, m_labels[0]);
    m_y = addField("MaskEditZusY", "UpDownZusY", 2, m_labels[1]);
    m_z = addField("MaskEditZusZ", "UpDownZusZ", 3, m_labels[2]);
    // The starting sizes equal the defaults of TankDimensions. The signals are connected further
    // down because a slot run now would reach m_capacity and m_test while they are still null.
    m_x->setText(QStringLiteral("1900"));
    m_y->setText(QStringLiteral("3500"));
    m_z->setText(QStringLiteral("0200"));

    auto* capacityLabel = make<QLabel>(this, "Label34");
    capacityLabel->setText(QStringLiteral("Capacita' massima cisterna"));
    layout->addWidget(capacityLabel, 4, 0);
    m_capacity = make<QLineEdit>(this, "MaskEditZusLitriAmax");
    m_capacity->setReadOnly(true);
    layout->addWidget(m_capacity, 4, 1);
    auto* testTitle = make<QLabel>(this, "Label33");
    testTitle->setText(QStringLiteral("Test tabella:"));
    layout->addWidget(testTitle, 5, 0);
    auto* testLabel = make<QLabel>(this, "Label35");
    testLabel->setText(QStringLiteral("Litri calcolati a mm. "));
    m_test = addField("MaskEditZusMmTest", "UpDownTestmm", 6, testLabel);
    m_testLitres = make<QLineEdit>(this, "MaskEditZusLitriTest");
    m_testLitres->setReadOnly(true);
    layout->addWidget(m_testLitres, 7, 1);

    auto* generate = make<QPushButton>(this, "ButtonZusGeneraDaDim");
    generate->setText(QStringLiteral("Genera Tabella"));
    auto* leave = make<QPushButton>(this, "ButtonZusGeneraAnnulla");
    leave->setText(QStringLiteral("Esci"));
    layout->addWidget(generate, 8, 0);
    layout->addWidget(leave, 8, 1);

    setLabels();
    // 1900 / 4 * 3 is 475 * 3 = 1425 mm. The integer division comes first, so 1903 would give 1425
    // as well.
    setTestLevel(TankDimensions{}.x / 4 * 3);
    connect(group, &QButtonGroup::idClicked, this, [this] { RadioGroupTipoCisternaClick(); });
    connect(m_x, &QLineEdit::textChanged, this, &TankDimensionsPanel::MaskEditZusXChange);
    connect(m_y, &QLineEdit::textChanged, this, &TankDimensionsPanel::MaskEditZusYChange);
    connect(m_z, &QLineEdit::textChanged, this, &TankDimensionsPanel::UpdateGeometryPreview);
    // Whoever calls setTestLevel refreshes the preview afterwards, so its change is passed over
    // here; typing and the up/down buttons do refresh.
    connect(m_test, &QLineEdit::textChanged, this, [this] {
        if (!m_settingTest) UpdateGeometryPreview();
    });
    connect(generate, &QPushButton::clicked, this, &TankDimensionsPanel::ButtonZusGeneraDaDimClick);
    connect(leave, &QPushButton::clicked, this, &TankDimensionsPanel::ButtonZusGeneraAnnullaClick);
    UpdateGeometryPreview();
}

// Builds one grid row of label, field and button pair. The buttons change the value through
// setText, so a step sets off the same textChanged slots as typing does.
QLineEdit* TankDimensionsPanel::addField(const char* name, const char* upDownName, int row, QLabel* label) {
    auto* layout = static_cast<QGridLayout*>(this->layout());
    auto* field = make<QLineEdit>(this, name);
    // Four digit places and nothing else: a sign or a letter is no size (a box of -200 mm held negative litres).
    field->setInputMask(QStringLiteral("0000; "));
    // The up/down pair changes the field's value by one, within 0 to 5000, whatever its own position.
    auto* upDown = make<QWidget>(this, upDownName);
    auto* pair = new QVBoxLayout(upDown);
    pair->setContentsMargins(0, 0, 0, 0);
    pair->setSpacing(0);
    auto* up = make<QToolButton>(upDown, "Up");
    up->setArrowType(Qt::UpArrow);
    auto* down = make<QToolButton>(upDown, "Down");
    down->setArrowType(Qt::DownArrow);
    pair->addWidget(up);
    pair->addWidget(down);
    connect(up, &QToolButton::clicked, this, [field] {
        // A typed 6000 is left alone here, while the down button still takes it to 5999.
        if (const int v = value(field); v < kStepTop) field->setText(QString::number(v + 1));
    });
    connect(down, &QToolButton::clicked, this, [field] {
        if (const int v = value(field); v > 0) field->setText(QString::number(v - 1));
    });
    layout->addWidget(label, row, 0);
    layout->addWidget(field, row, 1);
    layout->addWidget(upDown, row, 2);
    return field;
}

// The mask lets digit places stay empty, so a cleared field is an ordinary state and counts as 0.
int TankDimensionsPanel::value(const QLineEdit* field) {
    bool ok = false;
    const int v = field->text().trimmed().toInt(&ok);
    return ok ? v : 0;
}

TankDimensions TankDimensionsPanel::dimensions() const {
    int shape = 0;
    for (int i = 0; i < 3; ++i)
        if (m_shapes[i]->isChecked()) shape = i;
    return {shape, value(m_x), value(m_y), value(m_z)};
}

int TankDimensionsPanel::testLevel() const { return value(m_test); }

void TankDimensionsPanel::setTestLevel(int mm) {
    // setText emits textChanged before it returns, so the flag has to be up just for that one
    // call.
    m_settingTest = true;
    m_test->setText(QString::number(mm));
    m_settingTest = false;
}

void TankDimensionsPanel::setLabels() {
    const int shape = dimensions().shape;
    for (int i = 0; i < 3; ++i) m_labels[i]->setText(m_messages.text(kLabelTexts[shape][i]));
}

void TankDimensionsPanel::open() {
    show();
    UpdateGeometryPreview();
}

// A new shape can move the height from X to Y, so labels and test level are brought into line
// before the preview is worked out. With the starting sizes, choosing the vertical cylinder gives
// 3500 / 4 * 3 = 2625 mm.
void TankDimensionsPanel::RadioGroupTipoCisternaClick() {
    setLabels();
    setTestLevel(dimensions().height() / 4 * 3);
    UpdateGeometryPreview();
}

void TankDimensionsPanel::MaskEditZusXChange() {
    // For a standing tank X is the diameter, so the test level stays where the user left it.
    if (dimensions().shape != TankDimensions::Vertical) setTestLevel(value(m_x) / 4 * 3);
    UpdateGeometryPreview();
}

void TankDimensionsPanel::MaskEditZusYChange() {
    // Y is the height only of a standing tank; for the other shapes it is a length and leaves the
    // test level alone.
    if (dimensions().shape == TankDimensions::Vertical) setTestLevel(value(m_y) / 4 * 3);
    UpdateGeometryPreview();
}

void TankDimensionsPanel::UpdateGeometryPreview() {
    const TankDimensions tank = dimensions();
    // The capacity is the litres at full height, so it comes from the same calculation as the test
    // result and equals it when the test level is the height.
    m_capacity->setText(QString::number(litresAtLevel(tank, tank.height())));
    m_testLitres->setText(QString::number(litresAtLevel(tank, testLevel())));
}

void TankDimensionsPanel::ButtonZusGeneraDaDimClick() {
    // The fields are read at the moment of the click; the test level plays no part in the table.
    generateTable(dimensions(), m_grid, m_table);
    hide();
}

}  // namespace tanks
