#pragma once

#include "link/OperatorCommands.h"

#include <QtCore/QObject>
#include <QtCore/QString>

class QAbstractButton;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QWidget;
class TFormComPort;

namespace app {
class AppContext;

// The controller command buttons of the main window and the four panels they open (card enabling, tank stock,
// km unlock and km block, litre limit). A panel holds the controller link from its main button's click until one
// of its action or cancel buttons releases it; the main button stays disabled meanwhile. A field that holds no
// usable number gets a message, releases the link and leaves the panel open for another try. The handlers carry
// the controls' documented names and run whether the event comes from the user or a test.
class CommandPanels : public QObject {
    Q_OBJECT
public:
    CommandPanels(AppContext& ctx, TFormComPort& window);

    comlink::OperatorCommands& commands() { return m_commands; }

    void ButtonDataClick();

    void SpeedButtonDisabilitazioneClick();
    void ComboBoxDisabilitaGruppoEnter();
    void ComboBoxDisabilitaGruppoExit();
    void BitBtnDisabilitaClick();
    void BitBtnRiabilitaClick();
    void BitBtnAnnullaClick();
    void BitBtnDisabilitaAutistaClick();
    void BitBtnRiabilitaAutistaClick();

    void SpeedButtonGiacenzaClick();
    void BitBtnApportoClick();
    void BitBtnStornoClick();
    void BitBtnGiacenzaAnnullaClick();

    void SpeedButtonSbloccoClick();
    void BitBtnSbloccoClick();
    void BitBtnAnnullaSbloccoClick();
    void BitBtnSbloccaTutteClick();
    void BitBtnBloccaTutteClick();
    void BitBtnSbloccaProssimoClick();
    void BitBtnBloccoStandardClick();
    // Also behind the main button SpeedButtonSbloccoKmErrati.
    void BitBtnCodiceSbloccoClick();

    void SpeedButtonLimitaClick();
    void BitBtnLimitaClick();
    void BitBtnLimitaAnnullaClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    template <class W>
    W* control(const char* name) const;
    void connectControls();
    // The common opening of the five main buttons: false (the button enabled again) when the link did not open.
    bool openCommand(QAbstractButton* mainButton, bool okOnlyBox);
    // Opens the link again for a panel whose refused input released it; false closes the panel.
    bool holdLink(QWidget* panel, QAbstractButton* mainButton, bool okOnlyBox);
    // Hides the panel, enables its main button and releases the link.
    void closePanel(QWidget* panel, QAbstractButton* mainButton);
    // A field without a usable number: message, link released, focus back on the field.
    void refuse(QLineEdit* field, const char* labelName);
    void disableCards(comlink::OperatorCommands::Card card);
    void reenableCard(comlink::OperatorCommands::Card card, QAbstractButton* button);
    void changeStocks(QAbstractButton* button, bool delivery);
    void kmBlock(comlink::OperatorCommands::KmBlock mode, const char* buttonName);
    QString message(int n) const;

    AppContext& m_ctx;
    TFormComPort& m_window;
    comlink::OperatorCommands m_commands;
    bool m_linkHeld = false;
    comlink::TankStocks m_stocks;

    QAbstractButton* m_data = nullptr;
    QAbstractButton* m_disabilitazione = nullptr;
    QAbstractButton* m_giacenza = nullptr;
    QAbstractButton* m_sblocco = nullptr;
    QAbstractButton* m_limita = nullptr;
    QWidget* m_inserimento = nullptr;
    QWidget* m_giacenze = nullptr;
    QWidget* m_sbloccoPanel = nullptr;
    QWidget* m_limitaPanel = nullptr;
    QLineEdit* m_numero = nullptr;
    QComboBox* m_gruppo = nullptr;
    QLineEdit* m_cist1Read = nullptr;
    QLineEdit* m_cist2Read = nullptr;
    QLineEdit* m_cist1Write = nullptr;
    QLineEdit* m_cist2Write = nullptr;
    QPlainTextEdit* m_memo2 = nullptr;
    QLineEdit* m_sbloccoField = nullptr;
    QLineEdit* m_limitaCarta = nullptr;
    QLineEdit* m_limitaLitri = nullptr;
};

}  // namespace app
