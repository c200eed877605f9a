#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

#include <array>
#include <functional>
#include <optional>

class QLineEdit;
class QWidget;

namespace app {

class AppContext;

// The pass-device values of a driver card on the card editor (the driver panel and PanelVirpassPar): "EDIT"
// opens them, each change of a counter, speed or log option goes into both images, the two boxes ask the pass
// device to take new counters or parameters, and the map button shows the route of the card's positions.
// A showing of the card puts its values on the fields with their signals blocked, so it stores nothing here.
class PassDevicePanel : public QObject {
    Q_OBJECT
public:
    PassDevicePanel(AppContext& ctx, QWidget& window, std::function<void()> fillCardEditor);

    // The online service's map page with `text`, opened in the browser.
    static void showOnMap(AppContext& ctx, const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    template <class W = QWidget>
    W* child(const char* name) const;
    void editClicked();
    void fieldChanged(QLineEdit* field);
    void leftSpeed(int which);
    void tickRequest(const char* box);
    void requestReprogramming();
    void showLogList();
    void logTicksChanged();
    void closeLogList();
    std::optional<std::array<bool, 4>> logListTicks() const;
    void setLogOptionsFromList();
    void clearPreviousClicked();
    void carriedVehicleClicked();

    AppContext& m_ctx;
    QWidget& m_window;
    std::function<void()> m_fillCardEditor;
};

}  // namespace app
