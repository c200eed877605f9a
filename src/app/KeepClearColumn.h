#pragma once

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtWidgets/QVBoxLayout>

namespace app {

// A column of controls that keeps clear of controls placed at a fixed spot of the same panel: a laid-out control
// that would lie under a placed one moves to its right, and the column is tall enough to show the placed one whole.
class KeepClearColumn : public QVBoxLayout {
public:
    using QVBoxLayout::QVBoxLayout;

    // `placed` is a child of this layout's panel, outside the layout.
    void keepClearOf(QWidget* placed);

    void setGeometry(const QRect& rect) override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;

private:
    QSize withRoomForPlaced(QSize size) const;

    QList<QPointer<QWidget>> m_placed;
};

}  // namespace app
