#pragma once

#include "cards/CardDeskFlow.h"
#include "cards/CardTransfer.h"
#include "cards/DataCardDownload.h"
#include "cards/DeskReaderSearch.h"
#include "tanks/TableCardDesk.h"

#include <QtCore/QObject>

#include <functional>

class TFormComPort;

namespace app {

class AppContext;

// The card desk on the main window: its opening ("Vir DeskTop"), the read, write, series-write, exit and UID
// buttons, the transfers and reader search, the template buttons "Carica Parametri" and "Salva Parametri", the
// click on the write-side customer code, the kit's search notice. The card editor's controls are found by name.
class CardDeskWiring : public QObject {
    Q_OBJECT
public:
    CardDeskWiring(AppContext& ctx, TFormComPort& window);

    cards::CardTransfer& transfer() { return m_transfer; }
    cards::DeskReaderSearch& search() { return m_search; }
    cards::CardDeskFlow& flow() { return m_flow; }
    cards::DataCardDownload& dataCard() { return m_dataCard; }
    // "Scarico dati dalla carta": the card desk opened for a download, unless the card panel is up.
    void speedButtonScaricoDaCartaClick();
    // The card desk as the calibration-table editor of the device terminal uses it.
    tanks::TableCardDesk& tableCardDesk() { return m_tableDesk; }

    // FillCardEditor: refills every editor control from the two images; the card editor plugs itself in here.
    std::function<void()> fillCardEditor;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class TableDesk final : public tanks::TableCardDesk {
    public:
        explicit TableDesk(CardDeskWiring& wiring) : m_wiring(wiring) {}
        Image& readImage() override;
        Image& editImage() override;
        void open() override;
        bool read() override;
        bool write() override;
        bool loadTemplate() override;

    private:
        CardDeskWiring& m_wiring;
    };

    cards::DeskEditor editor();
    cards::DeskReaderSearch::Window searchWindow();
    cards::CardDeskFlow::Window flowWindow();
    cards::DataCardDownload::Window dataCardWindow();
    void setTransferRunning(bool on);
    void showMessagePanel(const QString& text);
    void enable(const char* name, bool on);
    QString fieldText(const char* name) const;

    AppContext& m_ctx;
    TFormComPort& m_window;
    cards::CardTransfer m_transfer;
    cards::DeskReaderSearch m_search;
    cards::CardDeskFlow m_flow;
    cards::DataCardDownload m_dataCard;
    // The desk buttons' states before a transfer disabled them, given back when it ends.
    QList<QPair<QWidget*, bool>> m_heldButtons;
    TableDesk m_tableDesk{*this};
};

}  // namespace app
