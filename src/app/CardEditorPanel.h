#pragma once

#include "cards/CardShow.h"
#include "cards/ReverseGeocoder.h"

#include <QtCore/QObject>

class QWidget;

namespace app {

class AppContext;

// Puts a card view on the window's controls with their signals blocked: showing a card runs no store handler.
void applyCardView(QWidget& window, const cards::CardView& view);

// The card editor of the main window (PanelVirdesk): shows the desk's two images on its controls.
class CardEditorPanel : public QObject {
    Q_OBJECT
public:
    CardEditorPanel(AppContext& ctx, QWidget& window);

    // FillCardEditor: every control from the two images, the panels by card kind and edition; a calibration-table
    // card also shows the device terminal. True when the editor was filled.
    bool fillCardEditor();
    // What the showing depends on besides the images, as the program stands now.
    cards::CardShowContext showContext() const;

private:
    AppContext& m_ctx;
    QWidget& m_window;
    cards::ReverseGeocoder m_geocoder;
};

}  // namespace app
