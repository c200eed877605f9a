#include "app/ReceiverWiring.h"

#include "app/AppContext.h"
#include "app/TFormComPort.h"
#include "link/ControllerProtocol.h"

#include <QtWidgets/QWidget>

namespace app {

ReceiverWiring::ReceiverWiring(AppContext& ctx)
    : m_ctx(ctx),
      m_receiver(std::make_unique<comlink::OnlineReceiver>(ctx.services(), ctx.tankStock(), ctx.pumps())) {
    m_receiver->setUidNumber([this](std::uint32_t uid) { return m_ctx.uidList().findOrAddUidNumber(uid); });
    m_receiver->setOptions([this] {
        comlink::OnlineReceiver::Options o;
        o.uidList = m_ctx.settings().uidList == QLatin1String("SI");
        o.statusPanelShown = statusPanelShown();
        return o;
    });
    QObject::connect(m_receiver.get(), &comlink::OnlineReceiver::statusPanel, m_receiver.get(),
                     [this](const QString& text) {
                         if (TFormComPort* w = m_ctx.windows().formComPort) w->setStatusPanelText(kStatusPanel, text);
                     });
    // A controller link over TCP needs the modules: their links close while it is open and come back after.
    QObject::connect(&ctx.protocol(), &comlink::ControllerProtocol::receiverLinksRequested, m_receiver.get(),
                     [this](int mode) {
                         if (mode == 2) m_receiver->closeLinks();
                         // A PC that gave the role up, or never held it, lets its links run out and connects
                         // them no more.
                         else if (holdsRole()) m_receiver->loadLinks();
                         else m_receiver->stopTick();
                     });
    // The start-up's taking of the role waits while another run holds the folder: what it waits for is told in the
    // connections memo, and the receiver starts once the role is taken (before the window's start, that start does).
    auto& use = ctx.concurrentUse();
    use.onReceiverRoleWaiting = [this](const QString& why) {
        m_receiver->memoLine(QStringLiteral(" VOL Rx in attesa del file di dati libero per prendere il ruolo di ricevitore: ") + why);
    };
    use.onReceiverRoleWaitOver = [this](bool taken) {
        if (taken) {
            m_receiver->memoLine(QStringLiteral(" VOL Rx: file di dati libero, ruolo di ricevitore preso"));
            if (m_started) startWithWindow();
            return;
        }
        const QString& owner = m_ctx.state().knownReceiverOwner;
        if (!owner.isEmpty() && owner != m_ctx.concurrentUse().stationTag())
            m_receiver->memoLine(QStringLiteral(" VOL Rx: ruolo di ricevitore preso da ") + owner);
    };
}

ReceiverWiring::~ReceiverWiring() {
    auto& use = m_ctx.concurrentUse();
    use.onReceiverRoleWaiting = nullptr;
    use.onReceiverRoleWaitOver = nullptr;
}

void ReceiverWiring::setModuleAddresses(std::function<QStringList()> addresses) {
    m_receiver->setModuleAddresses(std::move(addresses));
}

bool ReceiverWiring::statusPanelShown() const {
    const TFormComPort* w = m_ctx.windows().formComPort;
    const auto* modem = w ? w->findChild<QWidget*>(QStringLiteral("SpeedButtonModem")) : nullptr;
    return modem && modem->isEnabled();
}

void ReceiverWiring::setDirectButtonsVisible(bool visible) {
    TFormComPort* w = m_ctx.windows().formComPort;
    if (!w) return;
    for (const char* name : {"SpeedButtonAcquisizione", "SpeedButtonVireoOnLine"})
        if (auto* b = w->findChild<QWidget*>(QLatin1String(name))) b->setVisible(visible);
}

bool ReceiverWiring::holdsRole() const {
    // The shared settings key asks every station for the role; only the one volserver.usr names runs the receiver,
    // or a module would get a connection from each and its frames would be stored by each.
    return m_ctx.settings().volServer && m_ctx.concurrentUse().holdsReceiverRole();
}

void ReceiverWiring::startWithWindow() {
    m_started = true;
    if (holdsRole()) {
        setDirectButtonsVisible(false);
        m_receiver->start();
    } else {
        setDirectButtonsVisible(true);
        m_receiver->loadLinks();
        m_receiver->stopTick();
    }
}

void ReceiverWiring::showWindow() {
    if (holdsRole()) {
        m_receiver->loadLinks();
        m_receiver->tick();
    } else {
        m_receiver->stopTick();
    }
}

bool ReceiverWiring::switchRole(bool on) {
    const bool wasOn = m_ctx.settings().volServer;
    if (!m_ctx.concurrentUse().switchReceiver(on)) return false;
    if (on && !wasOn)
        m_ctx.services().dialogs.messageBox(QLatin1String(kRoleTakenText), QString(), platform::Dialogs::OkOnly,
                                            platform::Dialogs::Information);
    return true;
}

}  // namespace app
