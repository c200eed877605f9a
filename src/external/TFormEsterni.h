#pragma once

#include "external/ExternalContext.h"

#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimeEdit;

// Refuellings made away from the company's pumps, typed in by hand: a pending list built with "INSERISCI" and
// written to the archive with "OK" on an external pump (from `esterniDalNum` to 99) and the record code "032".
class TFormEsterni : public QWidget {
    Q_OBJECT
public:
    explicit TFormEsterni(external::ExternalContext ctx, QWidget* parent = nullptr);

    // The pending lines, newest first.
    const QStringList& pending() const { return m_pending; }

    void FormCreate();
    void FormShow();
    void ComboBoxScegliAutomezzoDropDown();
    void ComboBoxScegliAutistaDropDown();
    void MaskEditMezzoExit();
    void MaskEditPompaExit();
    void BitBtnInserisciClick();
    void BitBtnCancellaClick();
    void BitBtnEsciClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void choiceDropDown(QComboBox* box, const QString& registryFile);
    void comboChosen(QComboBox* box, QLineEdit* field, int index);
    void numberChanged(QLineEdit* field, QComboBox* box);
    void showPending();

    external::ExternalContext m_ctx;
    QStringList m_pending;
    QLineEdit* m_mezzo = nullptr;
    QComboBox* m_automezzo = nullptr;
    QLineEdit* m_autista = nullptr;
    QComboBox* m_autisti = nullptr;
    QDateEdit* m_data = nullptr;
    QTimeEdit* m_ora = nullptr;
    QLineEdit* m_km = nullptr;
    QLineEdit* m_lit = nullptr;
    QLineEdit* m_decim = nullptr;
    QLineEdit* m_pompa = nullptr;
    QLabel* m_label7 = nullptr;
    QPushButton* m_inserisci = nullptr;
    QPushButton* m_cancella = nullptr;
    QPushButton* m_esci = nullptr;
    QPlainTextEdit* m_rifo = nullptr;
};
