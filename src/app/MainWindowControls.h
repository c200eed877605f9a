#pragma once

// Shared by the main window's source files: the makers of its controls, each named with its documented name.
// Not for other users.
#include "app/NamedControl.h"

#include <QtCore/QStringListModel>
#include <QtGui/QFont>
#include <QtGui/QFontMetrics>
#include <QtGui/QIntValidator>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <functional>
#include <initializer_list>

namespace mainWindowControls {

using app::named;

inline QToolButton* speedButton(QWidget* parent, const char* name, QStyle::StandardPixmap glyph = QStyle::SP_CustomBase) {
    auto* b = named<QToolButton>(parent, name);
    if (glyph != QStyle::SP_CustomBase) b->setIcon(parent->style()->standardIcon(glyph));
    b->setToolButtonStyle(glyph == QStyle::SP_CustomBase ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextBesideIcon);
    b->setAutoRaise(false);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setMinimumHeight(34);
    return b;
}

// A glyph-only button of a tool bar: its hint tells what it does.
inline QToolButton* glyphButton(QWidget* parent, const char* name, QStyle::StandardPixmap glyph) {
    auto* b = named<QToolButton>(parent, name);
    b->setIcon(parent->style()->standardIcon(glyph));
    b->setIconSize(QSize(24, 24));
    b->setAutoRaise(true);
    return b;
}

inline QPushButton* bitBtn(QWidget* parent, const char* name, const QString& text = {}) {
    auto* b = named<QPushButton>(parent, name);
    b->setText(text);
    return b;
}

inline QLabel* label(QWidget* parent, const char* name, const QString& text = {}) {
    auto* l = named<QLabel>(parent, name);
    l->setText(text);
    return l;
}

// The title strip of a work panel.
inline QLabel* staticText(QWidget* parent, const char* name) {
    auto* l = named<QLabel>(parent, name);
    QFont f = l->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.2);
    l->setFont(f);
    l->setFrameShape(QFrame::StyledPanel);
    l->setAlignment(Qt::AlignCenter);
    l->setMinimumHeight(28);
    return l;
}

inline QFrame* panel(QWidget* parent, const char* name) {
    auto* p = named<QFrame>(parent, name);
    p->setFrameShape(QFrame::StyledPanel);
    p->setFrameShadow(QFrame::Raised);
    return p;
}

inline QCheckBox* checkBox(QWidget* parent, const char* name, const QString& text = {}, bool checked = false) {
    auto* c = named<QCheckBox>(parent, name);
    c->setText(text);
    c->setChecked(checked);
    return c;
}

inline QComboBox* comboBox(QWidget* parent, const char* name, const QStringList& items, bool editable) {
    auto* c = named<QComboBox>(parent, name);
    c->setEditable(editable);
    c->addItems(items);
    c->setMinimumContentsLength(12);
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return c;
}

// A box of texts only, for the lists a file fills (the pumps, the jobs): a list of many lines costs it a text each, not
// an item object each. `setComboTexts` and `comboTexts` fill and read it whole.
inline QComboBox* textComboBox(QWidget* parent, const char* name, bool editable) {
    auto* c = comboBox(parent, name, {}, editable);
    c->setModel(new QStringListModel(c));
    return c;
}
inline void setComboTexts(QComboBox& box, const QStringList& texts) {
    if (auto* m = qobject_cast<QStringListModel*>(box.model())) {
        m->setStringList(texts);
        return;
    }
    box.clear();
    box.addItems(texts);
}
inline QStringList comboTexts(const QComboBox& box) {
    if (const auto* m = qobject_cast<const QStringListModel*>(box.model())) return m->stringList();
    QStringList texts;
    for (int i = 0; i < box.count(); ++i) texts << box.itemText(i);
    return texts;
}

inline QStringList blanks(int n) {
    return QStringList(n, QString());
}

inline QListWidget* listBox(QWidget* parent, const char* name, const QStringList& items, bool checks) {
    auto* l = named<QListWidget>(parent, name);
    for (const QString& text : items) {
        auto* item = new QListWidgetItem(text, l);
        if (checks) item->setCheckState(Qt::Unchecked);
    }
    return l;
}

inline QPlainTextEdit* memo(QWidget* parent, const char* name) {
    auto* m = named<QPlainTextEdit>(parent, name);
    m->setReadOnly(true);
    m->setLineWrapMode(QPlainTextEdit::NoWrap);
    m->setFixedHeight(m->fontMetrics().lineSpacing() * 6 + 12);
    return m;
}

inline QLineEdit* maskEdit(QWidget* parent, const char* name, const QString& mask = {}) {
    auto* e = named<QLineEdit>(parent, name);
    if (!mask.isEmpty()) {
        e->setInputMask(mask);
        e->setMaximumWidth(e->fontMetrics().horizontalAdvance(QLatin1Char('9')) * (mask.size() + 2) + 16);
    }
    return e;
}

// A hint without a "|" is tooltip and long hint alike.
inline void designHint(QWidget* w, const QString& hint) {
    w->setProperty("hint", hint);
    w->setToolTip(hint);
    w->setStatusTip(hint);
}

// Lays widgets out on a grid, row by row, `columns` cells wide.
inline QGridLayout* grid(QWidget* owner, const QList<QWidget*>& widgets, int columns) {
    auto* g = new QGridLayout(owner);
    for (int i = 0; i < widgets.size(); ++i)
        if (widgets[i]) g->addWidget(widgets[i], i / columns, i % columns);
    return g;
}

// A line of large type in a column of fixed width: the type shrinks until the whole text fits, so a long text
// (an edition's name of up to 18 characters) shows whole. Fitted at each resize, which the first show brings
// after the start-up has set the text.
class FittingLabel : public QLabel {
public:
    FittingLabel(QWidget* parent, const QFont& largest) : QLabel(parent), m_largest(largest) {
        setFont(largest);
        setAlignment(Qt::AlignCenter);
        // The column decides the width, never the text.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setMinimumWidth(1);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        QFont f = m_largest;
        const int room = contentsRect().width() - 2 * margin();
        while (f.pointSize() > 6 && QFontMetrics(f).horizontalAdvance(text()) > room) f.setPointSize(f.pointSize() - 1);
        if (f != font()) setFont(f);
    }

private:
    QFont m_largest;
};

// Keeps a covering panel exactly over its host widget (the panel is not part of any layout).
class CoverFilter : public QObject {
public:
    CoverFilter(QWidget* host, QWidget* cover) : QObject(host), m_cover(cover) { host->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
            m_cover->setGeometry(static_cast<QWidget*>(watched)->rect());
            m_cover->raise();
        }
        return false;
    }

private:
    QWidget* m_cover;
};


// A work panel of one controller command: title strip, its labelled fields, the instructions memo, its buttons.
// `fields` lays the labels and fields out on the grid it is given.
inline QFrame* commandPanel(QWidget* parent, const char* name, const char* title,
                     const std::function<void(QFrame*, QGridLayout*)>& fields, const char* memoName,
                     std::initializer_list<const char*> buttons) {
    auto* p = panel(parent, name);
    auto* col = new QVBoxLayout(p);
    col->addWidget(staticText(p, title));
    auto* g = new QGridLayout;
    fields(p, g);
    col->addLayout(g);
    col->addWidget(memo(p, memoName));
    auto* row = new QHBoxLayout;
    for (const char* b : buttons) row->addWidget(bitBtn(p, b));
    col->addLayout(row);
    return p;
}

// A tag or litres field of the command panels: four digit places.
inline QLineEdit* fourDigitField(QWidget* parent, const char* name) {
    return maskEdit(parent, name, QStringLiteral("0000"));
}

// A stock field: whole litres, wider than the five digit places of old so that a big tank is not cut.
inline QLineEdit* stockField(QWidget* parent, const char* name, bool readOnly) {
    auto* e = maskEdit(parent, name);
    e->setValidator(new QIntValidator(0, 9999999, e));
    e->setMaximumWidth(e->fontMetrics().horizontalAdvance(QLatin1Char('9')) * 9 + 16);
    if (readOnly) {
        e->setReadOnly(true);
        e->setStyleSheet(QStringLiteral("background: #e0e0e0;"));
    }
    return e;
}


// The card editor shows each field twice: the card as read (disabled, name ending in "Read") and the card as edited
// (name ending in "Write"). `mask` is the edited field's input mask; the digits are optional and show a blank.
struct Twin {
    QLineEdit* read;
    QLineEdit* write;
};

inline Twin twinEdits(QWidget* parent, const QString& base, const QString& mask) {
    const QByteArray readName = (base + QStringLiteral("Read")).toLatin1();
    const QByteArray writeName = (base + QStringLiteral("Write")).toLatin1();
    Twin t{maskEdit(parent, readName.constData()), maskEdit(parent, writeName.constData(), mask + QStringLiteral("; "))};
    t.read->setEnabled(false);
    t.read->setFixedWidth(t.write->maximumWidth());
    t.write->setFixedWidth(t.write->maximumWidth());
    return t;
}

// A row of a card page: its label, then the read and the edited field.
inline void twinRow(QGridLayout* g, int row, int column, QLabel* caption, const Twin& t) {
    if (caption) g->addWidget(caption, row, column);
    g->addWidget(t.read, row, column + 1);
    g->addWidget(t.write, row, column + 2);
}

// A read-only value of a card, shown only.
inline QLineEdit* shownField(QWidget* parent, const char* name) {
    auto* e = maskEdit(parent, name);
    e->setReadOnly(true);
    e->setMinimumWidth(70);
    return e;
}

inline QCheckBox* readBox(QWidget* parent, const char* name, const QString& text = {}) {
    auto* c = checkBox(parent, name, text);
    c->setEnabled(false);
    return c;
}


}  // namespace mainWindowControls
