#pragma once

#include "archive/GroupList.h"
#include "archive/TFormAnagrafica.h"

// The list editor: a one-column grid over a group list (message 373 "Gruppi automezzi": gruppi.txt, message
// 644 "Gruppi autisti": gruppiautisti.txt, any other caption: caption + ".txt"). Opened by the registry editor
// as its group chooser: when it closes, the selected name goes into the registry row's group cell ("Annulla":
// no group). Built on the registry editor's window, with its own handlers where it behaves differently.
class TFormEditLista : public TFormAnagrafica {
    Q_OBJECT
public:
    TFormEditLista(archive::RegistryContext ctx, TFormAnagrafica& registryEditor, QWidget* parent = nullptr);

    // The registry editor's call: caption, show, heading.
    void openFor(const QString& caption, const QString& heading);

    void FormShow() override;
    bool FormClose() override;
    void BitBtnNuovoClick() override;
    void BitBtnCancellaClick() override;
    void BitBtnSalvaModificheClick() override;
    void BitBtnAnnullaModificheClick() override;
    void BitBtnElencaClick() override;
    void BitBtnAnnullaModClick();

    void loadList();
    bool saveList();
    archive::GroupList list() const;
    QString selectedName() const;

protected:
    QWidget* StringGridAutoMezziGetEditMask(QWidget* parent, int row, int column) override;
    void StringGridAutoMezziDblClick() override;

private:
    TFormAnagrafica& m_registry;
    QPushButton* m_annulla = nullptr;
    // Fills the grid with `names`, the row of `selected` current.
    void showNames(const QStringList& names, const QString& selected);

    bool m_listRead = true;  // false after a load that could not read the list
    QStringList m_listBase;  // the names as the last load or save left them: what the window's changes apply to
};
