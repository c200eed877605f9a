/*
 * Connects the cloud controls of the main window with the settings and the cloud requests. The
 * constructor finds the controls, makes the proxy settings follow them and prepares the download
 * object with callbacks into this class. runStartQueries then fetches the cloud address and the
 * account's features and starts the downloads these allow. All of that depends on the key in the
 * settings: without one the queries stop at the activation panel, whose button asks for a key and,
 * once there is one, requests the end of the program.
 */
#include "app/CloudPanelWiring.h"

#include "app/AppContext.h"
#include "app/NamedControl.h"
#include "app/TFormComPort.h"
#include "app/OnlineDownloadWiring.h"
#include "online/CloudCommand.h"
#include "online/CloudStartReplies.h"
#include "online/OnlineClient.h"
#include "platform/TextFile.h"

#include <QtCore/QEvent>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

namespace app {

// The window is the Qt parent and must already have its named controls, since they are looked up
// once here and the pointers kept.
CloudPanelWiring::CloudPanelWiring(AppContext& ctx, TFormComPort& window)
    : QObject(&window),
      m_ctx(ctx),
      m_window(window),
      m_registra(namedChild<QLabel>(window, "acURLLabelRegistraZubox")),
      m_recupero(namedChild<QLabel>(window, "acURLLabelRecuperoCodici")),
      m_logo(namedChild<QLabel>(window, "ImageLogoZuBoX")),
      m_activation(namedChild<QWidget>(window, "PanelAttivaZuBox")),
      m_user(namedChild<QLineEdit>(window, "EditUserZubox")),
      m_password(namedChild<QLineEdit>(window, "EditPasswordZubox")),
      m_customerCode(namedChild<QLineEdit>(window, "MaskEditCodVireo")),
      m_nextId(namedChild<QLineEdit>(window, "DalRecordEdit")),
      m_proxy(namedChild<QAbstractButton>(window, "CheckBoxProxy")),
      m_proxyCover(namedChild<QWidget>(window, "PanelNascondiProxy")) {
    // A QLabel has no signal for a mouse click, and the check box reports focus only as an event,
    // so these four are watched through eventFilter. The casts give the list a single element
    // type.
    for (QObject* o : {static_cast<QObject*>(m_registra), static_cast<QObject*>(m_recupero),
                       static_cast<QObject*>(m_logo), static_cast<QObject*>(m_proxy)})
        o->installEventFilter(this);
    // Every request takes the proxy from the settings: they follow the check box and the fields as the user
    // changes them, so a proxy typed a moment ago is the one the next request uses.
    connect(m_proxy, &QAbstractButton::toggled, this, &CloudPanelWiring::checkBoxProxyClick);
    const std::pair<const char*, QString shell::ProgramSettings::*> fields[] = {
        {"ProxyHostEdit", &shell::ProgramSettings::proxyHost},
        {"ProxyPortEdit", &shell::ProgramSettings::proxyPort},
        {"ProxyUsernameEdit", &shell::ProgramSettings::proxyUser},
        {"ProxyPasswordEdit", &shell::ProgramSettings::proxyPw},
    };
    // Binds each field to its settings member through a pointer to member, so that one handler
    // serves all four.
    for (const auto& [name, member] : fields) {
        auto* edit = namedChild<QLineEdit>(window, name);
        m_proxyFields.append(edit);
        // textChanged also fires for setText, so a value the program puts in the field reaches the
        // settings as well as a typed one.
        connect(edit, &QLineEdit::textChanged, this,
                [this, member = member](const QString& text) { m_ctx.settings().*member = text; });
    }
    // toggled fires only on a change, so the cover's first state has to be set by hand.
    m_proxyCover->setVisible(m_proxy->isChecked());
    connect(namedChild<QAbstractButton>(window, "ButtonAttivaZubox"), &QAbstractButton::clicked, this,
            &CloudPanelWiring::buttonAttivaZuboxClick);
    // The callbacks read the settings and the window when they are called, so a cloud address or
    // key that changes later is used without building this object again. The settings path, in
    // contrast, is taken once, here.
    m_downloads = std::make_unique<online::CloudDownload>(online::CloudDownload::Context{
        ctx.services(), ctx.messages(), ctx.cloud(), ctx.tankStock(), ctx.pumps(),
        [this] {
            return online::CloudAccount{m_ctx.settings().hostZubox, m_ctx.settings().autKey, m_window.windowTitle()};
        },
        [this] { return m_nextId->text(); },
        // The control is what the settings save takes the id from.
        [this](const QString& id) { m_nextId->setText(id); }, [this] { return m_window.writeSettings(); },
        ctx.settings().path(), [this]() -> std::optional<QString> {
            const QString key = QStringLiteral("UltimoID");
            const auto moved = m_ctx.settings().positionMovedElsewhere(key);
            // When the settings report a position moved elsewhere, it goes both into the settings
            // and into the field. If the field kept the old id, the next save would write that one
            // back.
            if (moved) {
                m_ctx.settings().adoptPosition(key, *moved);
                m_nextId->setText(*moved);
            }
            return moved;
        }});
}

CloudPanelWiring::~CloudPanelWiring() = default;

// Ticking the box shows the cover and sets proxyAuto; the four proxy values stay in the settings
// as they are.
void CloudPanelWiring::checkBoxProxyClick() {
    m_proxyCover->setVisible(m_proxy->isChecked());
    m_ctx.settings().proxyAuto = m_proxy->isChecked();
}

// Called by eventFilter when the check box gets the focus.
void CloudPanelWiring::checkBoxProxyEnter() {
    for (QLineEdit* edit : m_proxyFields) edit->setEnabled(true);
}

void CloudPanelWiring::showLinks(bool on) {
    m_registra->setVisible(on);
    m_recupero->setVisible(on);
}

// Sends the entered account data, takes the customer code and key from a positive reply, and ends
// in one of two ways: without a key the registration links appear, with one the activation panel
// closes and the program is asked to end.
void CloudPanelWiring::buttonAttivaZuboxClick() {
    auto& settings = m_ctx.settings();
    const QString reply =
        m_ctx.cloud().sendCommand(QStringLiteral("10000"), {m_user->text(), m_password->text(), m_window.windowTitle()});
    if (reply.isEmpty()) m_ctx.services().dialogs.showMessage(m_ctx.online().withFailureReason(m_ctx.messages().text(467)));
    // A refused activation ("10100") has emptied the key in the command itself.
    if (reply.startsWith(QLatin1String("10001"))) {
        // The whole reply is read: the code on its second line, the key on its third.
        QStringList lines = platform::text::splitLines(reply);
        // Trimming comes first, so that lines of blanks only are removed too. The positions below
        // then count lines with content: "10001", an empty line, " C12 " and "K34" give the code
        // C12 at index 1 and the key K34 at index 2.
        for (QString& l : lines) l = l.trimmed();
        lines.removeAll(QString());
        if (lines.size() >= 2) m_customerCode->setText(lines[1]);
        // A reply with only two lines of content clears the key, which leads into the branch
        // without a key below.
        settings.autKey = lines.size() >= 3 ? lines[2] : QString();
    }
    if (settings.autKey.isEmpty()) {
        m_ctx.services().dialogs.showMessage(m_ctx.messages().text(417));
        showLinks(true);
        return;
    }
    showLinks(false);
    m_activation->hide();
    m_ctx.services().dialogs.showMessage(QStringLiteral("OK.... Restart"));
    m_ctx.services().end.request();
}

// Returns false when there is no key and the account queries were skipped, true when they have
// run. The address comes first because the downloads further down take the host from the settings.
bool CloudPanelWiring::runStartQueries() {
    auto& settings = m_ctx.settings();
    // Only an address on one of our cloud hosts replaces the one in use (and is saved at exit).
    const QString address = m_ctx.online().httpGetSigned(m_ctx.hosts().makerWeb + QStringLiteral("/hostzubox.asp"));
    if (const auto accepted = online::acceptedCloudBoxAddress(address, m_ctx.hosts())) settings.hostZubox = *accepted;

    // The address query above needs no key, but the account queries below do, so the method offers
    // activation and stops here.
    if (settings.autKey.isEmpty()) {
        showLinks(true);
        m_activation->show();
        return false;
    }
    auto* mainButtons = namedChild<QWidget>(m_window, "PanelBottoniPrincipali");
    const QString flags = m_ctx.cloud().send(QStringLiteral("10203"));
    mainButtons->show();
    const online::CloudAccountFeatures features = online::cloudAccountFeatures(flags);
    // Hides single buttons inside the main button panel, which itself stays visible.
    if (features.hideArchiveButtons)
        for (const char* name : {"SpeedButtonStorico", "SpeedButtonUltimiDati", "SpeedButtonAutisti", "SpeedButtonAutomezzi"})
            namedChild<QWidget>(m_window, name)->hide();
    if (features.fuelMonDownload) cloudDownloadFuelMon();
    if (features.cloudDownload) cloudDownload();
    auto* onlineCode = namedChild<QLineEdit>(m_window, "EditFluvexCM");
    // Without this feature the code is reset to "0000" in both the settings and the field, so a
    // code from an earlier run does not remain.
    if (!features.machineCodeQuery) {
        settings.fluvexCM = QStringLiteral("0000");
        onlineCode->setText(settings.fluvexCM);
    } else {
        mainButtons->show();
        // If the reply holds no usable code, the settings keep the one they had and the online
        // download is not started.
        if (const auto code = online::cloudMachineCode(m_ctx.cloud().send(QStringLiteral("12007")))) {
            settings.fluvexCM = *code;
            onlineCode->setText(*code);
            m_window.onlineDownload().download().run();
        }
    }
    // Runs for an activated account whether or not a machine code was obtained, and after the
    // online download when there was one.
    m_window.onlineDownload().exportOnlineCsv();
    return true;
}

// Returning true keeps the event from the label. The focus event of the check box is only observed
// and passes on, so the box still takes the focus normally.
bool CloudPanelWiring::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == m_registra || watched == m_recupero) && event->type() == QEvent::MouseButtonRelease) {
        // The label opens its page, and the program ends: the user comes back once registered.
        m_ctx.cloud().openInBrowser(watched == m_registra ? QStringLiteral("10200") : QStringLiteral("10201"), {});
        m_ctx.services().end.request();
        return true;
    }
    if (watched == m_proxy && event->type() == QEvent::FocusIn) checkBoxProxyEnter();
    if (watched == m_logo && event->type() == QEvent::MouseButtonDblClick) {
        m_ctx.cloud().openInBrowser(QStringLiteral("10202"), {m_ctx.settings().autKey});
        return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace app
