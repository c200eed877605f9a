#pragma once

#include "cards/CardTransfer.h"
#include "cards/DeskReaderSearch.h"

#include <QtCore/QObject>

#include <functional>

class TFormComPort;

namespace app {

class AppContext;

// The card desk's transfers and reader search on the main window: the card editor's controls found by their
// names, the template buttons "Carica Parametri" and "Salva Parametri", the click on the write-side customer
// code, the kit's search notice.
class CardDeskWiring : public QObject {
    Q_OBJECT
public:
    CardDeskWiring(AppContext& ctx, TFormComPort& window);

    cards::CardTransfer& transfer() { return m_transfer; }
    cards::DeskReaderSearch& search() { return m_search; }

    // FillCardEditor: refills every editor control from the two images; the card editor plugs itself in here.
    std::function<void()> fillCardEditor;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    cards::DeskEditor editor();
    cards::DeskReaderSearch::Window searchWindow();
    void setTransferRunning(bool on);

    AppContext& m_ctx;
    TFormComPort& m_window;
    cards::CardTransfer m_transfer;
    cards::DeskReaderSearch m_search;
};

}  // namespace app
