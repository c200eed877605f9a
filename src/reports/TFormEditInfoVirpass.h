#pragma once

#include <QtWidgets/QDialog>

#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>
#include <utility>

// The pass viewer: the read-only view of one pass-device record (a line of vireo.sap) that opening a line of the
// pass-device averages report shows. Every field is a read-only edit named as the record's field; the map
// buttons show the record's start, farthest and refuelling positions, or the route through them.
class TFormEditInfoVirpass : public QDialog {
    Q_OBJECT
public:
    // `showOnMap` opens the map page with a position or a route text.
    explicit TFormEditInfoVirpass(std::function<void(const QString&)> showOnMap = {}, QWidget* parent = nullptr);

    // Sets the named fields' texts and shows the window without taking the focus.
    void showFields(const QList<std::pair<QString, QString>>& fields);
    QString fieldText(const QString& name) const;

private:
    void showField(const char* name);
    void showRoute();

    std::function<void(const QString&)> m_showOnMap;
};
