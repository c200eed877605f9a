/*
 * Links a button and three lists to the choices object: the button runs toggle, a clicked item
 * goes to the matching choose method. Widgets and choices are held by reference and must outlive
 * this object.
 */
#include "messages/NationalSettingsControls.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QListWidget>

namespace messages {

NationalSettingsControls::NationalSettingsControls(NationalSettings& choices, QAbstractButton& button,
                                                   QListWidget& languages, QListWidget& units,
                                                   QListWidget& consumption, QObject* parent)
    : QObject(parent), m_choices(choices), m_languages(languages), m_units(units), m_consumption(consumption) {
    // toggle does not refill this list; the count test keeps items already there from being
    // doubled.
    if (m_units.count() == 0) m_units.addItems(unitItems());
    for (QListWidget* list : {&m_languages, &m_units, &m_consumption}) list->hide();
    connect(&button, &QAbstractButton::clicked, this, &NationalSettingsControls::toggle);
    connect(&m_languages, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { m_choices.chooseLanguage(item->text()); });
    connect(&m_units, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { m_choices.chooseUnits(item->text()); });
    // The row is passed, not the text: the texts change with the units, while rows 0 and 1 keep
    // their meaning.
    connect(&m_consumption, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { m_choices.chooseConsumption(m_consumption.row(item)); });
}

void NationalSettingsControls::toggle() {
    // The lists are hidden and shown together, so one answers for all three.
    if (!m_languages.isHidden()) {
        for (QListWidget* list : {&m_languages, &m_units, &m_consumption}) list->hide();
        return;
    }
    m_languages.clear();
    m_languages.addItems(m_choices.languageFiles());
    m_consumption.clear();
    m_consumption.addItems(m_choices.consumptionItems());
    for (QListWidget* list : {&m_languages, &m_units, &m_consumption}) {
        list->setCurrentRow(-1);
        list->clearSelection();
        list->show();
    }
}

}  // namespace messages
