// The main window's start-up steps of the customer code, the edition and the stored link choices.

#include "app/TFormComPort.h"

#include "platform/AppendFile.h"
#include "app/CardEditorPanel.h"
#include "link/ControllerProtocol.h"

#include "app/AppContext.h"
#include "app/CompanionLaunch.h"
#include "app/EditionLayout.h"
#include "app/KeepClearColumn.h"
#include "platform/SerialPort.h"
#include "shell/CustomerCode.h"
#include "shell/Edition.h"
#include "shell/Notices.h"
#include "shell/LinkChoices.h"
#include "shell/StartupFiles.h"

#include <QtCore/QFile>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QLineEdit>

namespace {

// Looks the name up in the work folder and tests only that the file can be read; its content plays
// no part here.
bool opens(const platform::WorkFolder& folder, const char* name) {
    return platform::isReadableFile(folder.find(QString::fromLatin1(name)));
}

// Picks the setter by the widget's real class, since the caller only has a QWidget pointer. A
// widget that is neither button, label nor line edit is left unchanged.
void setText(QWidget* w, const QString& text) {
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setText(text);
    else if (auto* l = qobject_cast<QLabel*>(w))
        l->setText(text);
    else if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(text);
}

// Takes the widget out of the layout or of whichever of its nested layouts holds it.
bool takeOut(QLayout* layout, QWidget* w) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == w) {
            // Deletes only the layout's item; the widget itself stays alive as a child of its
            // panel. Removal shifts the later indices, so the loop ends here.
            delete layout->takeAt(i);
            layout->invalidate();
            return true;
        }
        // An item holds a widget, a nested layout or just space, so only nested layouts are
        // searched further.
        if (item->layout() && takeOut(item->layout(), w)) return true;
    }
    return false;
}

// A control placed at a fixed spot of its panel leaves the panel's layout, also a row nested in it, so the next
// layout pass does not move it back; the panel's column keeps its other controls clear of it.
void place(QWidget* w, QPoint at) {
    QWidget* parent = w->parentWidget();
    if (parent && parent->layout()) takeOut(parent->layout(), w);
    // The size comes from the size hint at this moment, so a new text has to be set before the
    // control is placed.
    w->setGeometry(QRect(at, w->sizeHint()));
    w->raise();
    // With no parent or no layout the cast receives null and yields null, and the step is skipped.
    if (auto* column = dynamic_cast<app::KeepClearColumn*>(parent ? parent->layout() : nullptr)) column->keepClearOf(w);
}

}  // namespace

// Leaves the code in the program state, where chooseEdition picks it up, so this has to run first.
void TFormComPort::readMachineCodeFiles() {
    QStringList unread;
    m_ctx.state().machineCode = shell::readMachineCodeFiles(m_ctx.services().folder, &unread);
    tellUnread(unread);
}

// Only ever shows the button; when the program is not readable the button keeps the visibility it
// had.
void TFormComPort::qrProgramTest() {
    if (platform::isReadableFile(app::qrProgramPath(m_ctx.services().folder)))
        findChild<QWidget*>(QStringLiteral("ButtonQRcode"))->show();
}

// Gathers settings, machine code, hardware file and program argument into one input. The result is
// split: the edition name goes to the program state, the layout flag to m_vireoLayout, and
// applyEditionLayout needs both.
void TFormComPort::chooseEdition() {
    const auto& settings = m_ctx.settings();
    shell::EditionInputs in;
    in.hd = settings.hd;
    in.forceHD = settings.forceHD;
    in.machineCode = m_ctx.state().machineCode;
    QStringList unread;
    in.hardwareLine = shell::readHardwareFile(m_ctx.services().folder, &unread);
    tellUnread(unread);
    in.argument = m_ctx.services().programArgument;
    const shell::EditionChoice choice = shell::chooseEdition(in);
    m_ctx.state().editionName = choice.editionName;
    m_vireoLayout = choice.vireoLayout;
    captionAveragesButton();
}

void TFormComPort::applyEditionLayout() {
    auto& settings = m_ctx.settings();
    const auto& folder = m_ctx.services().folder;
    app::EditionLayoutInputs in;
    in.editionName = m_ctx.state().editionName;
    in.vireoLayout = m_vireoLayout;
    in.buttonLan = settings.buttonLAN == QLatin1String("SI");
    in.registroSpagna = settings.registroSpagna == QLatin1String("SI");
    in.companionProgramPresent = !app::companionProgramPath(folder).isEmpty();
    in.tagsProgrammerText = m_ctx.messages().text(671);
    // The reader search runs only for a cloud-box edition without the Vireo layout; otherwise
    // cardButtonsShown keeps its initial value.
    if (!m_vireoLayout && shell::isCloudBoxEdition(in.editionName))
        in.cardButtonsShown = shell::searchRfidReaderAtStart(m_ctx.services(), m_ctx.messages().text(640), settings,
                                                             m_ctx.rfDeskReader());

    const app::EditionLayout layout = app::editionLayout(in);
    if (layout.applicationTitle) QGuiApplication::setApplicationDisplayName(*layout.applicationTitle);
    if (layout.windowCaption) setWindowTitle(*layout.windowCaption);
    // buildCopyrightTitles reads this title later, so the layout has to be applied before
    // readStoredLinkFiles runs.
    m_ctx.state().programVersionTitle = layout.programVersionTitle;
    if (layout.wizardOff) settings.wizard = QStringLiteral("NO");
    for (const app::ControlChange& change : layout.controls) {
        auto* w = findChild<QWidget*>(change.control);
        // A control named by the layout but absent from the window is skipped, and the remaining
        // changes still apply.
        if (!w) continue;
        if (change.text) setText(w, *change.text);
        // The first test asks whether the layout gives a tick state at all, the dereference reads
        // it: an unset value leaves the button alone, a stored false unticks it.
        if (change.checked)
            if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setChecked(*change.checked);
        if (change.position) place(w, *change.position);
        // Shown means shown once the window is: the window itself is still hidden.
        if (change.visible) w->setVisible(*change.visible);
    }
}

// The order matters: settleMachineCode has to precede buildWindowCaption, which puts the settled
// code in the title. The link, desk reader and modem steps each start from the values the previous
// one stored, the serial device name among them.
void TFormComPort::readStoredLinkFiles() {
    const auto& s = m_ctx.services();
    shell::removeOldTimeoutFile(s);
    buildCopyrightTitles();
    readLinkChoice();
    testStartupLock();
    settleMachineCode();
    buildWindowCaption();
    readDeskReaderKind();
    readModemChoice();
}

// Both choices are texts, so the value is the string "0" and not a number.
void TFormComPort::linkFilesNotConfigured() {
    m_ctx.protocol().settings().connectionString = QStringLiteral("0");
    m_ctx.state().deskReaderKind = QStringLiteral("0");
}

void TFormComPort::buildCopyrightTitles() {
    auto& state = m_ctx.state();
    QStringList unread;
    const shell::CopyrightTitles t = shell::buildCopyrightTitles(m_ctx.services().folder, state.programVersionTitle, &unread);
    tellUnread(unread);
    state.copyrightText = t.copyrightText;
    state.reportTitleLine = t.reportTitleLine;
    state.customCopyright = t.customCopyright;
}

namespace {

// The link choices in force: the controller link's, with the desk reader's of the program state.
shell::LinkChoices choicesInForce(const comlink::LinkSettings& link, const app::AppState& state, const QString& device,
                                  const QString& linkPanel, const QString& deskPanel) {
    // Every field starts with its present value, so whatever a reading step leaves untouched is
    // written back unchanged.
    shell::LinkChoices c;
    c.connectionString = link.connectionString;
    c.linkSpeed = link.linkBaud;
    c.serialDeviceName = device;
    c.linkPanelText = linkPanel;
    c.deskReaderKind = state.deskReaderKind;
    c.deskReaderPanelText = deskPanel;
    c.modemPort = link.modemPort;
    c.modemInitString = link.modemInitString;
    c.modemSpeed = link.modemBaud;
    return c;
}

}  // namespace

// Each text is first logged as an error and then shown to the user; an empty list does nothing.
void TFormComPort::tellUnread(const QStringList& texts) {
    for (const QString& text : texts) {
        m_ctx.services().log.logEvent(shell::EventLog::Errors, text);
        shell::tell(m_ctx.services(), text);
    }
}

void TFormComPort::readLinkChoice() {
    auto c = choicesInForce(m_ctx.protocol().settings(), m_ctx.state(), m_comPort->deviceName(), statusPanelText(3),
                            statusPanelText(4));
    shell::readLinkChoice(m_ctx.services().folder, c);
    tellUnread(c.unread);
    comlink::LinkSettings& link = m_ctx.protocol().settings();
    link.connectionString = c.connectionString;
    // The speed is optional: without a value the link keeps the speed it already has.
    if (c.linkSpeed) link.linkBaud = *c.linkSpeed;
    m_comPort->setDeviceName(c.serialDeviceName);
    setStatusPanelText(3, c.linkPanelText);
}

// vireo.sec locks the main window until its password is typed in the about box.
void TFormComPort::testStartupLock() {
    m_ctx.state().startupLockArmed = opens(m_ctx.services().folder, "vireo.sec");
    // Disabling the window also disables its child widgets, so the whole main form stops taking
    // input.
    if (m_ctx.state().startupLockArmed) setEnabled(false);
}

// Reads the machine code files again, this time without collecting unread ones, so nothing is
// reported here. The settled result replaces both the code and the edition name that chooseEdition
// stored, which is why the averages button is captioned again.
void TFormComPort::settleMachineCode() {
    auto& state = m_ctx.state();
    const auto& settings = m_ctx.settings();
    // buildCloudPanel creates this field, so the window's controls must exist before this step.
    const auto* typedCode = findChild<QLineEdit*>(QStringLiteral("MaskEditCodVireo"));
    const shell::SettledCode settled =
        shell::settleMachineCode(shell::readMachineCodeFiles(m_ctx.services().folder), state.editionName,
                                 settings.forceHD, settings.fluvexCM, typedCode->text());
    state.machineCode = settled.machineCode;
    state.editionName = settled.editionName;
    captionAveragesButton();
    // The manual download button goes only when both hold: automatic download is set to exactly
    // "SI" and a machine code is known.
    if (settings.autoScarico == QLatin1String("SI") && state.machineCode != QLatin1String(shell::kNoMachineCode))
        findChild<QWidget*>(QStringLiteral("SpeedButtonOrsaPumpsDownload"))->hide();
}

// Builds on the title the window has now, so applyEditionLayout must have set its caption already,
// and a second call would start from the finished caption.
void TFormComPort::buildWindowCaption() {
    setWindowTitle(shell::windowCaption(windowTitle(), m_ctx.state().machineCode, m_ctx.services().system));
}

void TFormComPort::readDeskReaderKind() {
    auto c = choicesInForce(m_ctx.protocol().settings(), m_ctx.state(), m_comPort->deviceName(), statusPanelText(3),
                            statusPanelText(4));
    shell::readDeskReaderKind(m_ctx.services().folder, c);
    tellUnread(c.unread);
    m_ctx.state().deskReaderKind = c.deskReaderKind;
    // This is the same device name readLinkChoice sets; running later, the desk reader's step has
    // the last word on it.
    m_comPort->setDeviceName(c.serialDeviceName);
    setStatusPanelText(4, c.deskReaderPanelText);
}

void TFormComPort::readModemChoice() {
    auto c = choicesInForce(m_ctx.protocol().settings(), m_ctx.state(), m_comPort->deviceName(), statusPanelText(3),
                            statusPanelText(4));
    shell::readModemChoice(m_ctx.services().folder, m_ctx.services().log, c);
    tellUnread(c.unread);
    comlink::LinkSettings& link = m_ctx.protocol().settings();
    // Only the three modem fields are taken back; a change to any other field of the choices ends
    // with this local copy.
    link.modemPort = c.modemPort;
    link.modemInitString = c.modemInitString;
    link.modemBaud = c.modemSpeed;
}
