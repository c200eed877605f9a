#pragma once

#include <QtCore/QObject>
#include <QtCore/QPoint>
#include <QtCore/QStringList>

class QWidget;

namespace app {

class AppContext;
class CardEditorPanel;

// The programming card's panel (PanelProg800) of the card editor: flags, corrections, clock, reserved-field lock,
// calibration, disabled vehicle cards and the driver codes with their printout, stored into the edited card.
class ProgrammingCardPanel : public QObject {
    Q_OBJECT
public:
    ProgrammingCardPanel(AppContext& ctx, QWidget& window, CardEditorPanel& editor);

    // Leaving the driver-code grid: codes padded, repeated ones cleared with a message, all stored, editor redrawn.
    void driverGridLeft();
    void button800CalcolaImpulsiClick();
    void buttonStampaCodiciClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void connectHandlers();
    void showCorrectionBoxes();
    // `PanelProg800Click`, `PanelVirdeskClick`: a click on the editor's background closes the calibration.
    void backgroundPressed(QWidget& panel, QPoint at);
    void disabledCardTicked();
    bool confirmed(int text, int caption);
    void tellRepeatedCodes();

    AppContext& m_ctx;
    QWidget& m_window;
    CardEditorPanel& m_editor;
    QStringList m_repeatedCodes;  // messages of repeated codes not told yet
    QObject* m_clickEnd = nullptr;  // watching for the end of the click that left the grid
};

}  // namespace app
