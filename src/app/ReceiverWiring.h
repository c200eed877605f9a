#pragma once

#include "link/OnlineReceiver.h"

#include <QtCore/QStringList>

#include <functional>
#include <memory>

namespace app {

class AppContext;

// The online receiver's place in the program: the receiver itself with its reconnect tick, the role switch of
// the connections window (`CheckBoxVOLServer`), the start with that window, the main window's status panel 5
// and its two buttons that a receiver PC hides.
class ReceiverWiring {
public:
    static constexpr int kStatusPanel = 5;
    static constexpr const char* kRoleTakenText = "TCP VOL server start! \nSet OnLine function on Vireo device";

    explicit ReceiverWiring(AppContext& ctx);
    ~ReceiverWiring();

    comlink::OnlineReceiver& receiver() { return *m_receiver; }

    // The numbers of the site list's "TCP:" rows, in the list's order (the site list owns them).
    void setModuleAddresses(std::function<QStringList()> addresses);

    // The role is this PC's: the settings switch on and volserver.usr naming this station now.
    bool holdsRole() const;
    // The connections window is created: with the role the receiver starts (ID list shown, links loaded, one
    // tick at once) and the main window hides its direct download buttons; without it the tick is off. A role the
    // start-up took only later, once the folder another run held was free, starts the receiver then, as here.
    void startWithWindow();
    // The connections window is shown: with the role the tick goes on and runs once at once.
    void showWindow();
    // `CheckBoxVOLServerClick`: takes or gives up the role. False when nothing changed: another PC holds the
    // role, or this PC could not write volserver.usr (the role is not taken then, so two PCs never both store).
    bool switchRole(bool on);

private:
    void setDirectButtonsVisible(bool visible);
    bool statusPanelShown() const;

    AppContext& m_ctx;
    std::unique_ptr<comlink::OnlineReceiver> m_receiver;
    bool m_started = false;  // the start with the connections window has run
};

}  // namespace app
