/*
 * Lets the box layout place its items first, then narrows those that overlap a registered widget;
 * both size queries grow to cover the same widgets.
 */
#include "app/KeepClearColumn.h"

#include <QtWidgets/QWidget>

namespace app {

void KeepClearColumn::keepClearOf(QWidget* placed) {
    if (!m_placed.contains(placed)) m_placed.append(placed);
    invalidate();
}

void KeepClearColumn::setGeometry(const QRect& rect) {
    QVBoxLayout::setGeometry(rect);
    for (const QPointer<QWidget>& placed : m_placed) {
        // A widget deleted since it was registered reads as null; like a hidden one, it claims no
        // room.
        if (!placed || placed->isHidden()) continue;
        const QRect clear = placed->geometry();
        for (int i = 0; i < count(); ++i) {
            QLayoutItem* item = itemAt(i);
            QRect g = item->geometry();
            if (item->isEmpty() || !g.intersects(clear)) continue;
            // The right edge stays, so the item loses width: with clear.right() 109 and spacing 6
            // it starts at 116.
            g.setLeft(clear.right() + 1 + qMax(spacing(), 0));
            item->setGeometry(g);
        }
    }
}

QSize KeepClearColumn::withRoomForPlaced(QSize size) const {
    const QMargins margins = contentsMargins();
    // Only ever enlarges the size; right() and bottom() are inclusive, hence the 1 added.
    for (const QPointer<QWidget>& placed : m_placed)
        if (placed && !placed->isHidden())
            size = size.expandedTo(QSize(placed->geometry().right() + 1 + margins.right(),
                                         placed->geometry().bottom() + 1 + margins.bottom()));
    return size;
}

QSize KeepClearColumn::minimumSize() const { return withRoomForPlaced(QVBoxLayout::minimumSize()); }

QSize KeepClearColumn::sizeHint() const { return withRoomForPlaced(QVBoxLayout::sizeHint()); }

}  // namespace app
