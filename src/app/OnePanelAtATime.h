#pragma once

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <vector>

class QWidget;

namespace app {

// The main window's work panels share one place: while one of them is shown, the buttons that would open another
// (or would use the controller link a panel holds, as the clock does) are disabled, and those it disabled are
// enabled again once no panel is shown. A panel's own button is left to its handlers.
class OnePanelAtATime final : public QObject {
public:
    struct Panel {
        const char* name;                  // the panel; nullptr for buttons that belong to no panel
        std::vector<const char*> openers;  // the buttons that open it, looked up in the window when needed
    };

    OnePanelAtATime(QWidget& window, std::vector<Panel> panels);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void update();

    QWidget& m_window;
    std::vector<Panel> m_panels;
    QList<QWidget*> m_watched;
    QList<QPointer<QWidget>> m_disabled;
};

}  // namespace app
