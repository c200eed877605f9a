#pragma once

#include "reports/PassView.h"

#include <QtWidgets/QDialog>

#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>
#include <utility>

// The pass viewer: the read-only view of one pass-device record (a line of vireo.sap) that opening a line of the
// pass-device averages report shows. Every field is a read-only edit named as the record's field.
class TFormEditInfoVirpass : public QDialog, public reports::PassView {
    Q_OBJECT
public:
    explicit TFormEditInfoVirpass(QWidget* parent = nullptr);

    // Sets the named fields' texts and shows the window without taking the focus.
    void showFields(const QList<std::pair<QString, QString>>& fields) override;
    void showPass() override { show(); }
    void hidePass() override { hide(); }
    QString fieldText(const QString& name) const;

    // Opens the map page with a position or a route text; the program sets it (nothing opens until then).
    std::function<void(const QString& text)> openMap;

    // The four map buttons: the start, the farthest and the refuelling position, and the route through them.
    void buttonVpVisualizzaPartenzaClick();
    void button1Click();
    void button2Click();
    void buttonVpVisualizzaPercorsoClick();

private:
    void showOnMap(const QString& text);
};
