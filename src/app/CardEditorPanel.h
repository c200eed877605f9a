#pragma once

#include "app/FieldEditOrigins.h"
#include "cards/CardFields.h"
#include "cards/CardShow.h"
#include "cards/ReverseGeocoder.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QVector>

#include <array>
#include <optional>
#include <utility>

class QLineEdit;
class QListWidget;
class QWidget;

namespace platform {
class WorkFolder;
}

namespace app {

class AppContext;

// Where the QR printing program stands in the working folder, whatever the case of its name.
QString qrProgramPath(const platform::WorkFolder& folder);

// Puts a card view on the window's controls with their signals blocked: showing a card runs no store handler.
void applyCardView(QWidget& window, const cards::CardView& view);

// The card editor of the main window (PanelVirdesk): shows the desk's two images on its controls and stores what
// the user edits into the edited image. Store handlers listen to the user's own signals (edited, clicked,
// activated); a showing writes its values back as an explicit step, so nothing runs in chains of events.
class CardEditorPanel : public QObject {
    Q_OBJECT
public:
    CardEditorPanel(AppContext& ctx, QWidget& window);

    // FillCardEditor: every control from the two images, the panels by card kind and edition; a calibration-table
    // card also shows the device terminal. True when the editor was filled.
    bool fillCardEditor();
    // What the showing depends on besides the images, as the program stands now.
    cards::CardShowContext showContext() const;
    cards::FieldRules fieldRules() const;

    // "VirQRcode": the QR pass of the edited card handed to the QR program of the working folder.
    void buttonQRcodeClick();

    // Where each field's edit began, for the card editor's fields and the pass-device panel's: a value a field
    // refuses with a message puts back what the field and the card held then.
    FieldEditOrigins& editOrigins() { return m_origins; }

    // Ticks put on a check list without running its handler; they stand as the list's last ticks.
    void setTicks(QListWidget* list, const QVector<bool>& ticks);
    // A check list of N items when the user changed a tick (nothing when an item's text changed): the first item
    // whose tick changed since the ticks last shown or stored, and the ticks now.
    template <std::size_t N>
    std::optional<std::pair<int, std::array<bool, N>>> tickChange(QListWidget* list) {
        const auto ticks = changedTicks(list);
        if (!ticks || ticks->size() < int(N)) return std::nullopt;
        const QVector<bool> before = m_ticks.value(list);
        std::pair<int, std::array<bool, N>> change{0, {}};
        while (change.first < int(N) && change.first < before.size() && before[change.first] == ticks->at(change.first))
            ++change.first;
        for (std::size_t i = 0; i < N; ++i) change.second[i] = ticks->at(int(i));
        return change;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A check list's ticks when they differ from the ones last shown or stored.
    std::optional<QVector<bool>> changedTicks(QListWidget* list);
    void connectHandlers();
    void fieldEdited(QLineEdit* field);
    void writeBackShown(const cards::CardView& view);
    void rememberTicks();
    void vehicleFunctionsChanged();
    void driverFunctionsChanged();
    void driverPumpsChanged();
    void kindChosen(int index);
    void messageChosen(int index);
    void backupClicked(bool ticked);

    AppContext& m_ctx;
    QWidget& m_window;
    cards::ReverseGeocoder m_geocoder;
    FieldEditOrigins m_origins;
    QHash<QString, QString> m_accepted;          // each store field's last stored text, to put back a key too many
    QHash<QListWidget*, QVector<bool>> m_ticks;  // each check list's ticks as last shown or stored
};

}  // namespace app
