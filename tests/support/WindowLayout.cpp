/*
 * Measures a shown Qt window and turns what a user could not see or reach into lines of text. The
 * window is first shown and its pending layout work run, because the checks read the sizes the
 * widgets have at that moment. One pass over the window's descendants drops what draws nothing or
 * belongs to a larger control, clips the rest to their parents, and tests text room and Tab reach.
 * The clipped rectangles left over are then compared pair by pair for overlaps. The checks append
 * to one fault list and go on after a fault, and differences of a pixel or two are let through.
 */
#include "WindowLayout.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractSlider>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QCalendarWidget>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtGui/QTextBlock>
#include <QtGui/QTextLayout>
#include <QtWidgets/QTableView>
#include <QtWidgets/QTreeView>

#include <algorithm>

namespace support {

// Qt reads this variable while the application object is being built, so a later call changes
// nothing. It replaces a platform already set in the environment.
void useLaptopScreen() {
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + WVF_LAPTOP_SCREEN);
}

// On a window already shown, show() does nothing and the rounds below only settle what a resize
// left pending, which is how layoutFaultsAtBothSizes uses it after its resizes.
void showLaidOut(QWidget& window) {
    window.show();
    // Laying out a parent resizes its children, which can post new layout requests of their own,
    // so one pass may leave inner layouts stale. The count is fixed, so a window that keeps
    // posting requests cannot hang the test.
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (window.layout()) window.layout()->activate();
        QApplication::processEvents();
    }
}

namespace {

// The text as drawn: without the mnemonic marks, its widest line.
int textWidth(const QFontMetrics& fm, QString text) {
    // A doubled "&&" is drawn as one "&", a single "&" not at all. The pairs are parked as \x01
    // while the single marks are removed: "Save && &Close" is measured as "Save & Close". Removing
    // the marks first would lose the drawn "&" as well.
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&')).replace(QLatin1Char('\x01'),
                                                                                                QLatin1Char('&'));
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) widest = qMax(widest, fm.horizontalAdvance(line));
    return widest;
}

// Tries the widget itself, then its parents up to the top, so a pattern that names a panel also
// covers whatever lies inside it. "Panel*" matches by prefix, other patterns must equal the whole
// object name. A null widget matches nothing.
bool matches(const QWidget* w, const QString& pattern) {
    for (; w; w = w->parentWidget()) {
        const QString name = w->objectName();
        if (pattern.endsWith(QLatin1Char('*')) ? name.startsWith(pattern.chopped(1)) : name == pattern) return true;
    }
    return false;
}

// Both orders are tried because the overlap loop meets two widgets in the order findChildren lists
// them, which need not be the order of the pair in `covers`.
bool allowedCover(const QWidget* a, const QWidget* b, const Covers& covers) {
    for (const auto& c : covers)
        if ((matches(a, c.first) && matches(b, c.second)) || (matches(b, c.first) && matches(a, c.second)))
            return true;
    return false;
}

// Something the user works: presses, types into, chooses from, reads through.
bool isControl(const QWidget& w) {
    // QAbstractScrollArea takes in the item views and the text edits, so these need no test of
    // their own.
    return qobject_cast<const QAbstractButton*>(&w) || qobject_cast<const QLineEdit*>(&w) ||
           qobject_cast<const QComboBox*>(&w) || qobject_cast<const QAbstractSpinBox*>(&w) ||
           qobject_cast<const QAbstractScrollArea*>(&w) || qobject_cast<const QAbstractSlider*>(&w);
}

// A part of a composite control (a combo box's edit, a view's header and scroll bars, a tab bar's arrows): the
// composite itself is what the user sees and reaches.
bool insideComposite(const QWidget& w, const QWidget& window) {
    // A scroll bar counts as a part wherever it stands, whatever its parent is.
    if (qobject_cast<const QScrollBar*>(&w)) return true;
    // The walk stops below the window, so the window's own class does not turn its children into
    // parts.
    for (const QWidget* p = w.parentWidget(); p && p != &window; p = p->parentWidget())
        if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractSpinBox*>(p) ||
            qobject_cast<const QAbstractItemView*>(p) || qobject_cast<const QTextEdit*>(p) ||
            qobject_cast<const QPlainTextEdit*>(p) || qobject_cast<const QTabBar*>(p) ||
            qobject_cast<const QCalendarWidget*>(p))
            return true;
    return false;
}

// A control without a name of its own is told by its kind, its text and the nearest named control around it.
QString nameOf(const QWidget& w) {
    // A nameless button may come out as: QPushButton "OK" in PanelTop. Without a named parent the
    // "in" part is left off, and the text is added for buttons only.
    if (!w.objectName().isEmpty()) return w.objectName();
    QString text;
    if (const auto* b = qobject_cast<const QAbstractButton*>(&w)) text = b->text();
    QString out = QString::fromLatin1(w.metaObject()->className());
    if (!text.isEmpty()) out += QStringLiteral(" \"%1\"").arg(text);
    for (const QWidget* p = w.parentWidget(); p; p = p->parentWidget())
        if (!p->objectName().isEmpty()) return out + QStringLiteral(" in ") + p->objectName();
    return out;
}

QString describe(const QRect& r) {
    return QStringLiteral("%1x%2 at %3,%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

// The columns of a grid too narrow for their heading or for the text of their rows.
void columnFaults(const QAbstractItemView& view, const QHeaderView* header, QStringList& faults) {
    // Compares the width of a visible column with the widest of its heading and its cells, and
    // reports at most one fault a column. Used by textFaults for both tables and trees.
    const QAbstractItemModel* model = view.model();
    // With a hidden header the whole check ends here, the row height test at the end included.
    if (!model || !header || header->isHidden()) return;
    const QFontMetrics cellFm(view.font());
    const QFontMetrics headFm(header->font());
    const auto* table = qobject_cast<const QTableView*>(&view);
    const auto* tree = qobject_cast<const QTreeView*>(&view);
    // Limits the work on long models to the first 200 rows. In a tree these are the top-level
    // rows; child rows are not measured.
    const int rows = qMin(model->rowCount(), 200);
    for (int c = 0; c < model->columnCount(); ++c) {
        if (header->isSectionHidden(c)) continue;
        const int width = header->sectionSize(c);
        const QString heading = model->headerData(c, Qt::Horizontal).toString();
        // A heading drawn 50 px wide asks for 62. A column without a heading starts from 0 and is
        // judged by its cells alone.
        int needed = heading.isEmpty() ? 0 : textWidth(headFm, heading) + 12;
        // Stays -1 while the heading is the widest text, which is how the message below knows
        // whether to blame the heading or a row.
        int longest = -1;
        for (int r = 0; r < rows; ++r) {
            if ((table && table->isRowHidden(r)) || (tree && tree->isRowHidden(r, QModelIndex()))) continue;
            const QString text = model->index(r, c).data(Qt::DisplayRole).toString();
            // A tree draws the first column of its top-level rows after one indentation, so that
            // room is added to the text's own.
            const int w = textWidth(cellFm, text) + 8 + (tree && c == 0 ? tree->indentation() : 0);
            // The strict comparison keeps the first of equally wide texts: the heading before a
            // row, an earlier row before a later one.
            if (w > needed) needed = w, longest = r;
        }
        // One missing pixel is let through: with 62 needed, a width of 61 passes and 60 is a
        // fault.
        if (width + 1 < needed)
            faults << QStringLiteral("%1: column %2 \"%3\" is %4 px, its %5 needs %6")
                          .arg(view.objectName())
                          .arg(c)
                          .arg(heading)
                          .arg(width)
                          .arg(longest < 0 ? QStringLiteral("heading")
                                           : QStringLiteral("row %1 \"%2\"").arg(longest).arg(
                                                 model->index(longest, c).data().toString()))
                          .arg(needed);
    }
    // Row 0 stands for the others. The count is tested first because an empty table has no row to
    // measure.
    if (table && table->verticalHeader()->count() > 0) {
        if (table->rowHeight(0) < cellFm.height())
            faults << QStringLiteral("%1: rows %2 px high, text %3").arg(view.objectName()).arg(table->rowHeight(0)).arg(
                cellFm.height());
    }
}

// A control too small to show its own text.
void textFaults(const QWidget& c, const QString& name, QStringList& faults) {
    // Picks the measure by the kind of control, since a label, a button, an edit, a combo box and
    // a list each lose their text in a different way. The caller has already dropped the controls
    // that are not on screen, and the sizes read here are the control's own, not the clipped ones.
    const QFontMetrics fm(c.font());
    if (const auto* label = qobject_cast<const QLabel*>(&c)) {
        // Font metrics would count the tags of rich text as drawn characters, so such labels are
        // left out.
        if (label->text().isEmpty() || label->textFormat() == Qt::RichText || Qt::mightBeRichText(label->text()))
            return;
        // QLabel reports an indent of -1 when none is set, which must not shrink the sum: frame 1,
        // margin 2 and indent -1 give 2 + 4 + 0 = 6 px.
        const int frame = label->frameWidth() * 2 + label->margin() * 2 + qMax(label->indent(), 0);
        // Wrapped text is bounded by its height at the present width, so the width test in the
        // other branch would report labels that are perfectly readable.
        if (label->wordWrap()) {
            if (label->heightForWidth(label->width()) > label->height() + 2)
                faults << QStringLiteral("%1: its wrapped text \"%2\" needs %3 px of height, has %4")
                              .arg(name, label->text())
                              .arg(label->heightForWidth(label->width()))
                              .arg(label->height());
        } else if (label->width() + 1 < textWidth(fm, label->text()) + frame) {
            faults << QStringLiteral("%1: text \"%2\" needs %3 px, has %4")
                          .arg(name, label->text())
                          .arg(textWidth(fm, label->text()) + frame)
                          .arg(label->width());
        }
        // Wrapped labels had their height tested above through heightForWidth.
        if (label->height() + 1 < fm.height() && !label->wordWrap())
            faults << QStringLiteral("%1: %2 px high, its text %3").arg(name).arg(label->height()).arg(fm.height());
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(&c)) {
        // The style's hint already counts the text, the icon and the button's border, so no
        // padding is added here.
        const QSize hint = button->minimumSizeHint();
        if (!button->text().isEmpty() && (button->width() + 2 < hint.width() || button->height() + 2 < hint.height()))
            faults << QStringLiteral("%1: \"%2\" needs %3x%4, has %5x%6")
                          .arg(name, button->text())
                          .arg(hint.width())
                          .arg(hint.height())
                          .arg(button->width())
                          .arg(button->height());
    } else if (const auto* edit = qobject_cast<const QLineEdit*>(&c)) {
        // An edit must have room for its present text, and even when empty for up to four digits,
        // or fewer when it accepts fewer. With maxLength 2 and no text, `chars` is 2 and the width
        // of "00" plus 8 px is asked for.
        const int chars = qMax(qMin(edit->maxLength(), 4), edit->text().size());
        const int needed =
            qMax(fm.horizontalAdvance(QString(qMin(chars, 4), QLatin1Char('0'))), fm.horizontalAdvance(edit->text())) + 8;
        if (edit->width() + 1 < needed)
            faults << QStringLiteral("%1: %2 px wide, its text needs %3").arg(name).arg(edit->width()).arg(needed);
    } else if (const auto* combo = qobject_cast<const QComboBox*>(&c)) {
        // Measures the entry chosen now; longer entries further down the list are not looked at.
        const int needed = fm.horizontalAdvance(combo->currentText()) + 28;
        if (combo->width() + 1 < needed)
            faults << QStringLiteral("%1: \"%2\" needs %3 px, has %4")
                          .arg(name, combo->currentText())
                          .arg(needed)
                          .arg(combo->width());
    } else if (const auto* list = qobject_cast<const QListWidget*>(&c)) {
        // The viewport is what remains inside the frame and beside a vertical scroll bar, so it
        // can be narrower than the list itself.
        const int room = list->viewport()->width();
        for (int i = 0; i < list->count(); ++i) {
            const QListWidgetItem* item = list->item(i);
            if (item->isHidden()) continue;
            const int needed = fm.horizontalAdvance(item->text()) + 8 +
                               (item->flags() & Qt::ItemIsUserCheckable || item->data(Qt::CheckStateRole).isValid()
                                    ? 22
                                    : 0);
            if (room < needed) {
                faults << QStringLiteral("%1: item \"%2\" needs %3 px, the list shows %4")
                              .arg(name, item->text())
                              .arg(needed)
                              .arg(room);
                // One item is enough to tell that the list is too narrow; the others would repeat
                // the same fault.
                break;
            }
        }
    }
    // Stands apart from the chain above because that chain does not handle tables and trees, and
    // their faults are told by column.
    if (const auto* table = qobject_cast<const QTableView*>(&c)) columnFaults(*table, table->horizontalHeader(), faults);
    else if (const auto* tree = qobject_cast<const QTreeView*>(&c)) columnFaults(*tree, tree->header(), faults);
    // Whatever its text, a control lower than its least height is cut for the user (a button laid out 0 px high).
    if (isControl(c) && !qobject_cast<const QAbstractScrollArea*>(&c) && c.height() + 2 < c.minimumSizeHint().height())
        faults << QStringLiteral("%1: %2 px high, needs %3").arg(name).arg(c.height()).arg(c.minimumSizeHint().height());
}

// Where Tab takes the focus: the window's focus chain, as the keyboard walks it, skipping what Tab skips.
bool tabStops(const QWidget& window, const QWidget& w) {
    // Qt::StrongFocus and Qt::WheelFocus contain the TabFocus bit, while ClickFocus does not,
    // hence the mask. A widget with a focus proxy hands the focus on and is no stop itself.
    return (w.focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w.focusProxy() && w.isVisibleTo(&window) &&
           w.isEnabled() && w.window() == &window;
}

}  // namespace

// Expects a window already shown and laid out, as showLaidOut leaves it: hidden children are
// skipped, so a window not yet shown would seem to have no faulty controls.
QStringList layoutFaults(QWidget& window, const Covers& covers) {
    QStringList faults;
    if (window.width() > kWorkArea.width() || window.height() > kWorkArea.height())
        faults << QStringLiteral("the window is %1x%2, larger than the %3x%4 a 1366x768 screen leaves it")
                      .arg(window.width())
                      .arg(window.height())
                      .arg(kWorkArea.width())
                      .arg(kWorkArea.height());

    struct Shown {
        QWidget* widget;
        QRect rect;  // in window coordinates, clipped by every parent
    };
    // Holds the controls that passed the filters below and have some part on screen; the overlap
    // test works on this list alone.
    QList<Shown> shown;
    const QRect windowRect = window.rect();
    // The search goes through the whole tree of descendants, which includes the content of child
    // dialogs. These are windows of their own and are sorted out by the window() test.
    for (QWidget* c : window.findChildren<QWidget*>()) {
        // Named controls, and every control a user works whether it has a name or not.
        const bool unnamedControl = c->objectName().isEmpty() && isControl(*c) && !insideComposite(*c, window);
        const QString name = nameOf(*c);
        if ((c->objectName().isEmpty() && !unnamedControl) || name.startsWith(QLatin1String("qt_")) ||
            c->window() != &window || !c->isVisible())
            continue;
        // An empty label without a frame draws nothing that could be cut or covered (a preview field before it
        // has a value takes no room).
        if (const auto* l = qobject_cast<const QLabel*>(c);
            l && l->text().isEmpty() && l->pixmap().isNull() && l->frameShape() == QFrame::NoFrame)
            continue;
        // A bare panel without a frame or anything shown inside draws nothing either (a cover standing where the
        // area it covers takes no room).
        if (const auto* f = qobject_cast<const QFrame*>(c);
            (f ? f->frameShape() == QFrame::NoFrame && qstrcmp(c->metaObject()->className(), "QFrame") == 0
               : qstrcmp(c->metaObject()->className(), "QWidget") == 0) &&
            std::none_of(c->children().cbegin(), c->children().cend(), [](const QObject* o) {
                // children() also holds layouts and other plain objects, so the cast to QWidget is
                // allowed only after isWidgetType().
                return o->isWidgetType() && static_cast<const QWidget*>(o)->isVisible();
            }))
            continue;
        // Widgets have different parents, so rectangles can be compared only after mapping them to
        // the window.
        const QRect own(c->mapTo(&window, QPoint()), c->size());
        QRect clipped = own;
        // A parent hides whatever lies past its edge, so the visible part is the intersection with
        // the whole chain. A control 200 px wide at x 250, in a panel that ends at 400, shows 150
        // px.
        for (QWidget* p = c->parentWidget(); p && p != &window; p = p->parentWidget())
            clipped &= QRect(p->mapTo(&window, QPoint()), p->size());
        clipped &= windowRect;
        // A control laid out with no width or height ends here too. It is left out of the text and
        // overlap tests, which would have nothing to measure.
        if (clipped.isEmpty()) {
            faults << QStringLiteral("%1: not on screen (%2)").arg(name, describe(own));
            continue;
        }
        // A cut control goes on to the other tests: its text is judged by its full size, its
        // overlaps by the part that shows.
        if (clipped.width() + 2 < own.width() || clipped.height() + 2 < own.height()) {
            faults << QStringLiteral("%1: cut, shows %2 of %3").arg(name, describe(clipped), describe(own));
        }
        textFaults(*c, name, faults);
        // A control that takes the focus on a click but that Tab never reaches cannot be worked from the keyboard.
        if (c->isEnabled() && c->focusPolicy() != Qt::NoFocus && !tabStops(window, *c) && !c->focusProxy())
            faults << QStringLiteral("%1: takes the focus on a click, Tab never reaches it").arg(name);
        shown.append({c, clipped});
    }
    // Starting j after i takes a pair once and keeps a control from being compared with itself.
    for (int i = 0; i < shown.size(); ++i)
        for (int j = i + 1; j < shown.size(); ++j) {
            QWidget* a = shown[i].widget;
            QWidget* b = shown[j].widget;
            // A child lies on its parent by nature, so that is no overlap.
            if (a->isAncestorOf(b) || b->isAncestorOf(a)) continue;
            const QRect common = shown[i].rect & shown[j].rect;
            // Common strips up to 2 px wide or high are let through, as where two frames touch.
            // The name lookup comes last, since it walks up the parents.
            if (common.width() <= 2 || common.height() <= 2 || allowedCover(a, b, covers)) continue;
            faults << QStringLiteral("%1 and %2 overlap (%3)").arg(nameOf(*a), nameOf(*b), describe(common));
        }
    return faults;
}

// Runs the same checks twice and puts the size in front of each fault, so that a reader can tell
// which layout it belongs to.
QStringList layoutFaultsAtBothSizes(QWidget& window, const Covers& covers) {
    // Must come before the size is read: until the window is shown and laid out, its size need not
    // be the one it opens with.
    showLaidOut(window);
    const QSize opening = window.size();
    QStringList faults;
    for (const QString& f : layoutFaults(window, covers))
        faults << QStringLiteral("%1x%2: %3").arg(opening.width()).arg(opening.height()).arg(f);
    // Takes the larger of the two for width and height separately: a minimum of 300x0 with a hint
    // of 280x190 gives 300x190. When this equals the opening size, the second run would repeat the
    // first and is skipped.
    const QSize smallest = window.minimumSize().expandedTo(window.minimumSizeHint());
    if (smallest.isValid() && smallest != opening) {
        window.resize(smallest);
        showLaidOut(window);
        // The message prints the size the window really has, which may differ from the one asked
        // for.
        for (const QString& f : layoutFaults(window, covers))
            faults << QStringLiteral("smallest %1x%2: %3").arg(window.width()).arg(window.height()).arg(f);
        window.resize(opening);
        showLaidOut(window);
    }
    return faults;
}

QStringList memoLineFaults(const QPlainTextEdit& memo) {
    QStringList faults;
    // The document keeps its margin on both sides: a viewport of 400 px with a margin of 4 leaves
    // 392 for text.
    const int room = memo.viewport()->width() - 2 * int(memo.document()->documentMargin());
    const QFontMetrics fm(memo.font());
    // A block is one paragraph of the document, that is, one line as written, however many lines
    // it is drawn on.
    for (QTextBlock b = memo.document()->begin(); b.isValid(); b = b.next()) {
        const QString text = b.text();
        if (text.trimmed().isEmpty()) continue;
        const int needed = fm.horizontalAdvance(text);
        // The line count finds a line that was wrapped although its measured width would fit; the
        // width finds one that runs past the edge with wrapping off.
        if (needed > room || (b.layout() && b.layout()->lineCount() > 1))
            faults << QStringLiteral("%1: line \"%2\" needs %3 px, the memo shows %4")
                          .arg(memo.objectName(), text)
                          .arg(needed)
                          .arg(room);
    }
    return faults;
}

}  // namespace support
