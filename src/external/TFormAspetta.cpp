/*
 * Draws the picture of the wait window and sets the window up around it. The picture is painted
 * once in the constructor, at exactly the window's fixed size, and handed to a label that fills
 * the window without margins. Showing the window paints it at once, because the import that
 * follows keeps the thread busy.
 */
#include "external/TFormAspetta.h"

#include "platform/WindowKeys.h"
#include "platform/WindowPlacement.h"

#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace {

constexpr int kWidth = 182;
constexpr int kHeight = 320;

// An hourglass.
QPixmap waitPicture() {
    QPixmap picture(kWidth, kHeight);
    picture.fill(Qt::white);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 6));
    const int left = 36, right = kWidth - 36, top = 40, bottom = kHeight - 40, middle = kHeight / 2;
    p.drawLine(left - 10, top, right + 10, top);
    p.drawLine(left - 10, bottom, right + 10, bottom);
    // Six corners in drawing order: the waist lies at half height, 8 pixels either side of the
    // centre, so from 83 to 99 of the 182 across.
    const QPointF glass[] = {{double(left), double(top)},     {double(right), double(top)},
                             {kWidth / 2.0 + 8, double(middle)}, {double(right), double(bottom)},
                             {double(left), double(bottom)},   {kWidth / 2.0 - 8, double(middle)}};
    p.drawPolygon(glass, 6);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(214, 170, 60));
    const QPointF sand[] = {{left + 24.0, top + 40.0}, {right - 24.0, top + 40.0}, {kWidth / 2.0, middle - 6.0}};
    p.drawPolygon(sand, 3);
    const QPointF heap[] = {{left + 14.0, bottom - 6.0}, {right - 14.0, bottom - 6.0}, {kWidth / 2.0, bottom - 60.0}};
    p.drawPolygon(heap, 3);
    return picture;
}

}  // namespace

TFormAspetta::TFormAspetta(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("FormAspetta"));
    setFixedSize(kWidth, kHeight);
    // A picture shown while an import runs: no key takes it away.
    platform::keysAsDesigned(*this, {.escapeCloses = false});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("Image1"));
    image->setPixmap(waitPicture());
    layout->addWidget(image);
    platform::centreWhenShown(*this);
}

void TFormAspetta::showAndPaint() {
    show();
    raise();
    // repaint() draws immediately; update() would wait for the event loop and leave the window
    // blank during the import.
    repaint();
}
