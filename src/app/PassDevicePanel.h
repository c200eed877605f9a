#pragma once

#include <QtCore/QObject>

class QWidget;

namespace app {

class AppContext;
class CardEditorPanel;

// The pass-device values of a driver card on the card editor (the driver panel and PanelVirpassPar): "EDIT" opens
// them, each change of the user's goes into both images, the two boxes ask the pass device to take new counters or
// parameters, and the map button opens the card's route on the online service's map page.
class PassDevicePanel : public QObject {
    Q_OBJECT
public:
    PassDevicePanel(AppContext& ctx, QWidget& window, CardEditorPanel& editor);

    void buttonVpEditClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void connectHandlers();
    void tickReprogramming(const char* box);
    void reprogrammingRequest();
    void speedFieldLeft(int left);
    void setDebug(int value);

    AppContext& m_ctx;
    QWidget& m_window;
    CardEditorPanel& m_editor;
};

// The online service's map page showing a position or a route, as the URL opener takes it.
QString mapPageAddress(const QString& onlineHost, const QString& text);

}  // namespace app
