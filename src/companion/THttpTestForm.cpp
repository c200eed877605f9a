/*
 * Builds the main window in code and connects its controls to the objects that do the online work.
 * The constructor makes the controls first, then the client and the session on top of it, then the
 * objects that work through the session, then the signal connections, and runs the creation
 * handler last. The session and the download reach the window through callbacks that read or set
 * controls at the moment of the call. Object names matter, because several buttons are found again
 * by name. The rest handles closing, filtered key and mouse events, and the information box.
 */
#include "companion/THttpTestForm.h"

#include "companion/TAboutBox.h"
#include "platform/Printer.h"
#include "platform/WindowKeys.h"
#include "platform/WindowPlacement.h"

#include <QtGui/QCloseEvent>
#include <QtGui/QRegularExpressionValidator>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <exception>

namespace companion {

namespace {

// Returns the pointer with its own type, so a control can be created, named and stored in one
// expression. The name is what findChild looks for later; changing it in one place only breaks the
// lookup.
template <class W>
W* named(W* w, const char* name) {
    w->setObjectName(QLatin1String(name));
    return w;
}

QPushButton* button(QWidget* parent, const char* name, const QString& text) {
    return named(new QPushButton(text, parent), name);
}
QLabel* label(QWidget* parent, const char* name, const QString& text) {
    return named(new QLabel(text, parent), name);
}
QLineEdit* edit(QWidget* parent, const char* name, const QString& text = {}) {
    return named(new QLineEdit(text, parent), name);
}
// A field masked to `digits` digits.
QLineEdit* digitsEdit(QWidget* parent, const char* name, int digits, const QString& text) {
    auto* e = edit(parent, name, text);
    e->setMaxLength(digits);
    // Blanks are accepted beside digits, so whoever reads the field has to trim it or cope with
    // them. The validator acts on typing; text set by the program is not held back by it.
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9 ]*")), e));
    // Four digits give 12 x 4 + 16 = 64 pixels, the same width as the code field in the header.
    e->setFixedWidth(12 * digits + 16);
    return e;
}
QPlainTextEdit* memo(QWidget* parent, const char* name) {
    auto* m = named(new QPlainTextEdit(parent), name);
    m->setReadOnly(true);
    return m;
}
QFrame* bevel(QWidget* parent, const char* name) {
    auto* f = named(new QFrame(parent), name);
    f->setFrameShape(QFrame::Box);
    return f;
}

}  // namespace

// The options are moved into the member, so the constructor's body has to use m_options; the
// parameter is no longer meaningful there.
THttpTestForm::THttpTestForm(const shell::Services& services, FormOptions options, QWidget* parent)
    : QWidget(parent),
      m_services(services),
      m_options(std::move(options)),
      m_codes(BuiltInCodes::load(services.folder)),
      m_excluded(services.folder) {
    setObjectName(QStringLiteral("HttpTestForm"));
    setWindowTitle(QLatin1String(kTitle));
    // Has to come first: the callbacks, the connections and the name lookups below all use the
    // controls made here.
    buildControls();
    // The main window: no default or cancel button, and Esc never ends the program.
    platform::keysAsDesigned(*this, {.escapeCloses = false});

    // The client receives a function for its configuration, not a copy of the settings, so
    // onlineConfig can answer with what the window holds when it is asked.
    m_client = std::make_unique<online::OnlineClient>(
        m_services, [this] { return onlineConfig(); }, m_options.hosts, m_options.secrets, this);
    CompanionSession::Window window;
    // The session sees two codes: this one from the service fields and the shown one from the
    // header. Both are read at each call, so a changed field counts at once.
    window.machineCode = [this] { return m_codMacEdit->text(); };
    window.shownCode = [this] { return m_maskEditCodVireo->text(); };
    window.timeOutMs = [this] { return timeOutMs(); };
    // Setting the index from the program does not emit the combo box's activated signal, so
    // choosing a host here does not run comboBoxHostChange as a user's choice would.
    window.hostChosen = [this](int index, const QString& base) {
        m_comboBoxHost->setCurrentIndex(index);
        m_urlEdit->setText(base);
    };
    window.setActionButtonsEnabled = [this](bool on) { setActionButtonsEnabled(on); };
    window.unattended = [this] { return unattendedRun(); };
    // The objects created below are given a reference to this session, so it must exist before
    // them and stay in place while they are in use.
    m_session = std::make_unique<CompanionSession>(m_services, m_messages, *m_client, m_options.hosts, window);
    m_commands = std::make_unique<RemoteCommands>(m_services, m_messages, *m_session);
    m_web = std::make_unique<WebLogin>(m_services, m_messages, *m_session, m_codes);
    m_stock = std::make_unique<StockChange>(m_services, m_messages, *m_session);
    m_service = std::make_unique<CompanionService>(m_services, m_messages, *m_session);
    RefuellingDownload::Window downloadWindow;
    // The slot is the index into the four record fields, 0 to 3. It is not checked, so the
    // download must stay within that range.
    downloadWindow.lastId = [this](int slot) { return m_dalRecordEdit[slot]->text(); };
    downloadWindow.setLastId = [this](int slot, const QString& id) { m_dalRecordEdit[slot]->setText(id); };
    downloadWindow.addReportLine = [this](const QString& line) { m_documentMemo->appendPlainText(line); };
    downloadWindow.setActionButtonsEnabled = [this](bool on) { setActionButtonsEnabled(on); };
    m_download = std::make_unique<RefuellingDownload>(m_services, m_messages, *m_session, m_excluded, m_mobileTanks,
                                                      m_mobileTanksRead, downloadWindow);
    // Read once at creation; a change of the system's date format while the program runs is not
    // picked up here.
    m_shortDateFormat = QLocale::system().dateFormat(QLocale::ShortFormat);
    for (const QString& host : m_session->hostList()) m_comboBoxHost->addItem(host);
    // Two empty entries follow the known hosts. With three hosts in the list they have the indexes
    // 3 and 4, so the host count tells them apart from the real ones.
    m_comboBoxHost->addItem(QString());
    m_comboBoxHost->addItem(QString());
    m_comboBoxHost->setCurrentIndex(0);

    // textChanged also fires when the program sets the text. That is needed here: the field is
    // read-only, so its code changes only through setText. From this point on, such a call runs
    // the handler.
    connect(m_codMacEdit, &QLineEdit::textChanged, this, &THttpTestForm::codMacEditChange);
    connect(m_editPassword, &QLineEdit::textChanged, this, &THttpTestForm::editPasswordChange);
    connect(m_bitBtn1, &QPushButton::clicked, this, &THttpTestForm::bitBtn1Click);
    connect(m_comboBoxHost, &QComboBox::activated, this, &THttpTestForm::comboBoxHostChange);
    connect(m_speedButtonLingua, &QPushButton::clicked, this, &THttpTestForm::speedButtonLinguaClick);
    connect(m_listBoxLingua, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { listBoxLinguaClick(item->text()); });
    connect(m_speedButtonStampante, &QPushButton::clicked, this, &THttpTestForm::speedButtonStampanteClick);
    connect(m_speedButton1, &QPushButton::clicked, this, &THttpTestForm::speedButton1Click);
    connect(m_speedButtonVeveInfo, &QPushButton::clicked, this, &THttpTestForm::speedButtonVeveInfoClick);
    connect(m_maskEditPompa, &QLineEdit::textChanged, this, &THttpTestForm::maskEditPompaChange);
    // The pump and the shown code lead to the same handler, so a change of either is treated
    // alike.
    connect(m_maskEditCodVireo, &QLineEdit::textChanged, this, &THttpTestForm::maskEditPompaChange);
    connect(m_getButton, &QPushButton::clicked, this, &THttpTestForm::getButtonClick);
    // This is the command that the command report later recognises by "/" in column 31 and "D" in
    // column 32.
    connect(m_buttonCorreggeData, &QPushButton::clicked, this, [this] { inviaComandoModem(QStringLiteral("/D")); });
    connect(m_buttonDisabilita, &QPushButton::clicked, this, &THttpTestForm::buttonDisabilitaClick);
    connect(m_buttonSblocco, &QPushButton::clicked, this, &THttpTestForm::buttonSbloccoClick);
    connect(m_buttonWebServer, &QPushButton::clicked, this, &THttpTestForm::buttonWebServerClick);
    const struct {
        const char* button;
        // The case of the second letter carries meaning: "/AD" and "/AR" belong to the vehicle
        // buttons, "/Ad" and "/Ar" to the driver buttons.
        const char* letters;
    } cardButtons[] = {{"BitBtnDisabilita", "/AD"}, {"BitBtnRiabilita", "/AR"},
                       {"BitBtnDisabilitaAutista", "/Ad"}, {"BitBtnRiabilitaAutista", "/Ar"}};
    for (const auto& b : cardButtons) {
        // Made into a string of its own and captured by value, because the table entry is gone
        // when the button is clicked.
        const QString letters = QLatin1String(b.letters);
        // These buttons have no member pointer and are found by the names given in buildControls.
        // If a name does not match, Qt only prints a warning and the button does nothing.
        connect(findChild<QPushButton*>(QLatin1String(b.button)), &QPushButton::clicked, this,
                [this, letters] { sendCardCommand(letters); });
    }
    connect(findChild<QPushButton*>(QStringLiteral("BitBtnAnnulla")), &QPushButton::clicked, this,
            &THttpTestForm::bitBtnAnnullaClick);
    const struct {
        const char* button;
        // The digit after "/AK" is the argument for which the command report has its own captions:
        // 3, 0, 1 and 2 give messages 68 to 71.
        const char* command;
    } blockButtons[] = {{"BitBtnSbloccaTutte", "/AK2"}, {"BitBtnBloccaTutte", "/AK1"},
                        {"BitBtnSloccaProssimo", "/AK3"}, {"BitBtnBloccoStandard", "/AK0"}};
    for (const auto& b : blockButtons) {
        const QString command = QLatin1String(b.command);
        connect(findChild<QPushButton*>(QLatin1String(b.button)), &QPushButton::clicked, this,
                [this, command] { sendPanelCommand(m_panelSblocco, command); });
    }
    connect(findChild<QPushButton*>(QStringLiteral("BitBtnAnnullaSblocco")), &QPushButton::clicked, this,
            &THttpTestForm::bitBtnAnnullaSbloccoClick);
    // Labels have no double-click signal, so the logos report theirs through eventFilter. The tank
    // name's line edit uses the same filter for its key presses.
    for (QLabel* logo : {m_image1, m_image2, m_image3}) logo->installEventFilter(this);
    m_comboBoxNomiCisterne->lineEdit()->installEventFilter(this);
    connect(m_buttonGiacenze, &QPushButton::clicked, this, &THttpTestForm::buttonGiacenzeClick);
    connect(m_buttonRapportoCisterne, &QPushButton::clicked, this, &THttpTestForm::buttonRapportoCisterneClick);
    connect(m_buttonEsiti, &QPushButton::clicked, this, &THttpTestForm::buttonEsitiClick);
    connect(m_buttonImpianti, &QPushButton::clicked, this, &THttpTestForm::buttonImpiantiClick);
    connect(m_bitBtnEditCisterne, &QPushButton::clicked, this, &THttpTestForm::bitBtnEditCisterneClick);
    connect(findChild<QPushButton*>(QStringLiteral("BitBtnRapportoCarichi")), &QPushButton::clicked, this,
            &THttpTestForm::bitBtnRapportoCarichiClick);
    connect(findChild<QPushButton*>(QStringLiteral("BitBtn2")), &QPushButton::clicked, this,
            &THttpTestForm::chiudiMaskCisterna);
    for (const char* command : {"APPORTO", "STORNO"}) {
        const QString cmd = QLatin1String(command);
        connect(findChild<QPushButton*>(cmd == QLatin1String("APPORTO") ? QStringLiteral("BitBtnApporto")
                                                                        : QStringLiteral("BitBtnStorno")),
                &QPushButton::clicked, this, [this, cmd] {
                    // The litres are read at the click, not when the connection is made. The tank
                    // panel is closed afterwards whatever the outcome, since the result of the
                    // change is not looked at here.
                    aggiornaGiacenza(cmd, m_maskEditCist1Write->text().trimmed());
                    chiudiMaskCisterna();
                });
    }
    connect(m_comboBoxNomiCisterne, &QComboBox::currentIndexChanged, this, &THttpTestForm::aggiornaMaskCisterna);
    // Choosing a list entry can change both the index and the text, so the handler may run twice
    // for one choice and must give the same result each time.
    connect(m_comboBoxNomiCisterne, &QComboBox::editTextChanged, this, &THttpTestForm::aggiornaMaskCisterna);

    // Set before formCreate, so that printing is already possible for whatever the creation
    // handler starts.
    m_print = [](const QStringList& lines, const QString& title) { return platform::printLines(lines, title); };

    // An error of the creation handler is shown and the window is still made.
    try {
        // Runs last because by now the controls, the working objects and the connections exist.
        // After an exception the rest of the handler is skipped, but everything set up above
        // remains usable.
        formCreate();
    } catch (const std::exception& e) {
        m_services.dialogs.messageBox(QString::fromLocal8Bit(e.what()), QLatin1String(kTitle),
                                      platform::Dialogs::OkOnly, platform::Dialogs::Critical);
    }
}

// The members go first and the child widgets after them, in the QWidget base. The controls
// therefore still exist while the objects whose callbacks point to them are being destroyed.
THttpTestForm::~THttpTestForm() = default;

// Creates the controls with their initial texts and places them. Nothing is connected yet, so
// setting a text or an index here starts no handler of this form.
void THttpTestForm::buildControls() {
    auto* root = new QVBoxLayout(this);

    // Header row
    auto* panel1 = named(new QWidget(this), "Panel1");
    auto* header = new QHBoxLayout(panel1);
    header->setContentsMargins(0, 0, 0, 0);
    m_buttonWebServer = button(panel1, "ButtonWebServer", QStringLiteral("Web Server"));
    m_comboBoxHost = named(new QComboBox(panel1), "ComboBoxHost");
    m_comboBoxHost->setEditable(true);
    m_comboBoxHost->setMinimumWidth(200);
    m_speedButtonStampante = button(panel1, "SpeedButtonStampante", QStringLiteral("Stampa"));
    m_speedButton1 = button(panel1, "SpeedButton1", QStringLiteral("Copia"));
    auto* label21 = label(panel1, "Label21", QStringLiteral("Codice Macchina:"));
    // Read-only: it shows the code field's text whole, a negative code's sign included.
    m_maskEditCodVireo = edit(panel1, "MaskEditCodVireo", QStringLiteral("0000"));
    m_maskEditCodVireo->setReadOnly(true);
    m_maskEditCodVireo->setFixedWidth(64);
    auto* dash = label(panel1, "LabelTrattino", QStringLiteral("-"));
    m_maskEditPompa = digitsEdit(panel1, "MaskEditPompa", 2, QStringLiteral("00"));
    auto* label19 = label(panel1, "Label19", QStringLiteral("Config.:"));
    m_editPassword = edit(panel1, "EditPassword");
    m_editPassword->setEchoMode(QLineEdit::Password);
    m_editPassword->setFixedWidth(80);
    m_speedButtonLingua = button(panel1, "SpeedButtonLingua", QStringLiteral("Lingua"));
    // The element type is spelled out because the list mixes buttons, labels, line edits and a
    // combo box, from which the compiler cannot deduce a common type.
    for (QWidget* w : std::initializer_list<QWidget*>{m_buttonWebServer, m_comboBoxHost, m_speedButtonStampante,
                                                      m_speedButton1, label21, m_maskEditCodVireo, dash,
                                                      m_maskEditPompa, label19, m_editPassword, m_speedButtonLingua})
        header->addWidget(w);
    header->addStretch();
    root->addWidget(panel1);

    auto* body = new QHBoxLayout;
    root->addLayout(body, 1);

    // Left: logos and the action buttons
    auto* left = new QVBoxLayout;
    body->addLayout(left);
    m_bevel1 = bevel(this, "Bevel1");
    m_bevel7 = bevel(this, "Bevel7");
    auto* logos = new QGridLayout;
    m_image1 = label(this, "Image1", QStringLiteral("Vireo On Line"));
    m_image2 = label(this, "Image2", QStringLiteral("On Line"));
    m_image3 = label(this, "Image3", QStringLiteral("Fluvexa On Line"));
    for (QLabel* l : {m_image1, m_image2, m_image3}) {
        l->setAlignment(Qt::AlignCenter);
        l->setMinimumHeight(60);
    }
    // The frames and the three logos share one grid cell. Widgets created later lie on top, so the
    // frames, made before the labels, stay behind them. Only the first logo starts visible.
    logos->addWidget(m_bevel1, 0, 0);
    logos->addWidget(m_image1, 0, 0);
    logos->addWidget(m_image2, 0, 0);
    logos->addWidget(m_bevel7, 0, 0);
    logos->addWidget(m_image3, 0, 0);
    m_image2->hide();
    m_image3->hide();
    left->addLayout(logos);
    m_getButton = button(this, "GetButton", QStringLiteral("Acquisizione Dati"));
    m_buttonCorreggeData = button(this, "ButtonCorreggeData", QStringLiteral("Corregge data e ora"));
    m_buttonDisabilita = button(this, "ButtonDisabilita", QStringLiteral("Disabilita  Vircard"));
    m_buttonGiacenze = button(this, "ButtonGiacenze", QStringLiteral("Giacenze in cisterna"));
    m_buttonSblocco = button(this, "ButtonSblocco", QStringLiteral("Sblocco chilometri errati"));
    m_buttonEsiti = button(this, "ButtonEsiti", QStringLiteral("Rapporto comandi "));
    m_buttonRapportoCisterne = button(this, "ButtonRapportoCisterne", QStringLiteral("Rapporto cisterne"));
    m_buttonImpianti = button(this, "ButtonImpianti", QStringLiteral("Rapporto impianti"));
    for (QPushButton* b : {m_getButton, m_buttonCorreggeData, m_buttonDisabilita, m_buttonGiacenze, m_buttonSblocco,
                           m_buttonEsiti, m_buttonRapportoCisterne, m_buttonImpianti}) {
        b->setMinimumWidth(190);
        left->addWidget(b);
    }
    m_speedButtonVeveInfo = button(this, "SpeedButtonVeveInfo", QStringLiteral("Info"));
    left->addWidget(m_speedButtonVeveInfo);
    left->addStretch();

    // Right: the output area over the service fields, the panels over both
    auto* right = new QGridLayout;
    body->addLayout(right, 1);
    auto* fields = named(new QWidget(this), "PanelConfigurazione");
    auto* form = new QGridLayout(fields);
    int row = 0;
    // Works on the row counter by reference and moves it on. The rows placed by hand below have to
    // advance it themselves, or the next field would land in an occupied row.
    auto addRow = [&](QWidget* l, QWidget* f) {
        form->addWidget(l, row, 0);
        form->addWidget(f, row, 1);
        ++row;
    };
    m_codMacEdit = edit(fields, "CodMacEdit", QStringLiteral("0000"));
    m_codMacEdit->setReadOnly(true);
    addRow(label(fields, "Label11", QStringLiteral("Codice Macchina: ")), m_codMacEdit);
    auto* label12 = label(fields, "Label12", QStringLiteral("Dal record n.:"));
    // The position in this table is the slot number used by the download callbacks: slot 0 is
    // "DalRecordEdit", slot 3 is "DalRecordEdit4".
    const char* const recordNames[4] = {"DalRecordEdit", "DalRecordEdit2", "DalRecordEdit3", "DalRecordEdit4"};
    auto* records = new QHBoxLayout;
    for (int i = 0; i < 4; ++i) {
        m_dalRecordEdit[i] = edit(fields, recordNames[i], QStringLiteral("00000000"));
        m_dalRecordEdit[i]->setReadOnly(true);
        m_dalRecordEdit[i]->hide();
        records->addWidget(m_dalRecordEdit[i]);
    }
    form->addWidget(label12, row, 0);
    form->addLayout(records, row++, 1);
    m_proxyHostEdit = edit(fields, "ProxyHostEdit");
    m_proxyPortEdit = edit(fields, "ProxyPortEdit", QStringLiteral("80"));
    m_proxyUsernameEdit = edit(fields, "ProxyUsernameEdit");
    m_proxyPasswordEdit = edit(fields, "ProxyPasswordEdit");
    m_proxyPasswordEdit->setEchoMode(QLineEdit::Password);
    addRow(label(fields, "LabelProxyHost", QStringLiteral("Proxy host:")), m_proxyHostEdit);
    addRow(label(fields, "LabelProxyPort", QStringLiteral("Proxy port:")), m_proxyPortEdit);
    addRow(label(fields, "LabelProxyUser", QStringLiteral("Proxy user:")), m_proxyUsernameEdit);
    addRow(label(fields, "LabelProxyPassword", QStringLiteral("Proxy password:")), m_proxyPasswordEdit);
    for (QLineEdit* e : {m_proxyHostEdit, m_proxyPortEdit, m_proxyUsernameEdit, m_proxyPasswordEdit})
        e->setEnabled(false);
    m_bitBtn1 = button(fields, "BitBtn1", QStringLiteral("OK"));
    form->addWidget(m_bitBtn1, row++, 1);
    // These fields are never laid open to the user at creation but still hold text: the session's
    // host callback, for example, writes the base address into the first.
    m_urlEdit = edit(fields, "URLEdit");
    m_dataEdit = edit(fields, "DataEdit");
    m_dateTimeEdit = edit(fields, "DateTimeEdit");
    for (QLineEdit* e : {m_urlEdit, m_dataEdit, m_dateTimeEdit}) {
        form->addWidget(e, row++, 1);
        e->hide();
    }
    m_displayMemo = memo(fields, "DisplayMemo");
    m_displayMemo->hide();
    form->addWidget(m_displayMemo, row++, 0, 1, 2);
    // The counter now stands at the first unused row, 11 after rows 0 to 10. Giving that empty row
    // the stretch keeps the fields together at the top.
    form->setRowStretch(row, 1);
    right->addWidget(fields, 0, 0);

    m_documentMemo = memo(this, "DocumentMemo");
    // The reports align their fields with blanks, which only line up in a fixed-width font.
    m_documentMemo->setFont(QFont(QStringLiteral("Monospace"), 9));
    // Same cell as the service fields. The output area was created after them and so covers them;
    // hiding it brings the fields into view.
    right->addWidget(m_documentMemo, 0, 0);
    // Belongs to no layout and is hidden at once, otherwise it would appear in the window's upper
    // left corner.
    m_documentMemoStampa = memo(this, "DocumentMemoStampa");
    m_documentMemoStampa->hide();

    // Card disabling and re-enabling
    m_panelInserimento = named(new QFrame(this), "PanelInserimento");
    {
        auto* l = new QGridLayout(m_panelInserimento);
        l->addWidget(label(m_panelInserimento, "StaticText2", QStringLiteral("Disabilita o Abilita Carte")), 0, 0, 1, 3);
        l->addWidget(memo(m_panelInserimento, "Memo1"), 1, 0, 1, 3);
        l->addWidget(label(m_panelInserimento, "Label20", QStringLiteral("Numero carta")), 2, 0);
        m_maskEditNumero = digitsEdit(m_panelInserimento, "MaskEditNumero", 4, QStringLiteral("0000"));
        l->addWidget(m_maskEditNumero, 2, 1);
        l->addWidget(button(m_panelInserimento, "BitBtnDisabilita", QStringLiteral("Disabilita Automezzo")), 3, 0);
        l->addWidget(button(m_panelInserimento, "BitBtnRiabilita", QStringLiteral("Riabilita Automezzo")), 3, 1);
        l->addWidget(button(m_panelInserimento, "BitBtnDisabilitaAutista", QStringLiteral("Disabilita Autista")), 4, 0);
        l->addWidget(button(m_panelInserimento, "BitBtnRiabilitaAutista", QStringLiteral("Riabilita Autista")), 4, 1);
        l->addWidget(button(m_panelInserimento, "BitBtnAnnulla", QStringLiteral("Annulla")), 5, 2);
        l->setRowStretch(6, 1);
    }
    // Kilometre block of all cards
    m_panelSblocco = named(new QFrame(this), "PanelSblocco");
    {
        auto* l = new QGridLayout(m_panelSblocco);
        l->addWidget(label(m_panelSblocco, "StaticText3", QStringLiteral("Sblocco chilometri errati")), 0, 0, 1, 2);
        l->addWidget(memo(m_panelSblocco, "Memo3"), 1, 0, 1, 2);
        auto* label24 = label(m_panelSblocco, "Label24", QStringLiteral("Numero carta"));
        auto* sblocco = button(m_panelSblocco, "BitBtnSblocco", QStringLiteral("Sblocca"));
        // These two controls are in no layout either. They keep their names and parent but would
        // lie over the panel's corner if shown.
        label24->hide();
        sblocco->hide();
        l->addWidget(button(m_panelSblocco, "BitBtnSbloccaTutte", QStringLiteral("Toglie blocco km. a tutti")), 2, 0);
        l->addWidget(button(m_panelSblocco, "BitBtnBloccaTutte", QStringLiteral("Imposta Blocco km. a tutti")), 2, 1);
        l->addWidget(button(m_panelSblocco, "BitBtnSloccaProssimo",
                            QStringLiteral("Toglie blocco al prossimo rifornimento")), 3, 0);
        l->addWidget(button(m_panelSblocco, "BitBtnBloccoStandard",
                            QStringLiteral("Imposta blocco  da parametri sulle carte")), 3, 1);
        l->addWidget(button(m_panelSblocco, "BitBtnAnnullaSblocco", QStringLiteral("Annulla")), 4, 1);
        l->setRowStretch(5, 1);
    }
    // Tank stock
    m_panelGiacenze = named(new QFrame(this), "PanelGiacenze");
    {
        QWidget* p = m_panelGiacenze;
        auto* l = new QGridLayout(p);
        // Cells placed with plain r stay on the current row, and the last one of a row uses r++.
        // Inserting a control between them must keep that pattern, or the following rows overlap.
        int r = 0;
        l->addWidget(label(p, "StaticText1", QStringLiteral("Aggiornamento giacenza")), r++, 0, 1, 4);
        l->addWidget(label(p, "Label22", QStringLiteral("CISTERNA:")), r, 0);
        m_comboBoxNomiCisterne = named(new QComboBox(p), "ComboBoxNomiCisterne");
        m_comboBoxNomiCisterne->setEditable(true);
        // Pressing Enter in the name field must not add the typed text to the list as a further
        // tank.
        m_comboBoxNomiCisterne->setInsertPolicy(QComboBox::NoInsert);
        l->addWidget(m_comboBoxNomiCisterne, r, 1, 1, 2);
        m_bitBtnEditCisterne = button(p, "BitBtnEditCisterne", QStringLiteral("..."));
        l->addWidget(m_bitBtnEditCisterne, r++, 3);
        m_comboBoxListaCisterne = named(new QComboBox(p), "ComboBoxListaCisterne");
        m_comboBoxFileCisterne = named(new QComboBox(p), "ComboBoxFileCisterne");
        // Both combo boxes stay out of the layout and hidden; their entries can be used by the
        // code without the user seeing them.
        m_comboBoxListaCisterne->hide();
        m_comboBoxFileCisterne->hide();
        l->addWidget(label(p, "Label25", QStringLiteral("Giacenza ")), r, 0);
        l->addWidget(label(p, "Label26", QStringLiteral("Giacenza")), r++, 2);
        l->addWidget(label(p, "Label31", QStringLiteral("calcolata")), r, 0);
        l->addWidget(label(p, "Label33", QStringLiteral("da sonda")), r++, 2);
        m_maskEditCist1Read = digitsEdit(p, "MaskEditCist1Read", 5, QString());
        m_maskEditCist1Read->setReadOnly(true);
        m_maskEditGiacDaSonda1 = digitsEdit(p, "MaskEditGiacDaSonda1", 5, QString());
        m_maskEditGiacDaSonda1->setReadOnly(true);
        l->addWidget(m_maskEditCist1Read, r, 0);
        l->addWidget(m_maskEditGiacDaSonda1, r++, 2);
        l->addWidget(label(p, "Label27", QStringLiteral("Giacenza calcolata")), r, 0);
        l->addWidget(label(p, "Label28", QStringLiteral("Giacenza da sonda")), r++, 2);
        l->addWidget(button(p, "BitBtnStorno", QStringLiteral("<-Storno")), r, 0);
        // Five places limit one stock change to 99999 litres. Blanks typed around the number are
        // trimmed when a button sends it.
        m_maskEditCist1Write = digitsEdit(p, "MaskEditCist1Write", 5, QStringLiteral("0"));
        l->addWidget(m_maskEditCist1Write, r, 1);
        l->addWidget(button(p, "BitBtnApporto", QStringLiteral("Apporto ->")), r++, 2);
        l->addWidget(label(p, "LabelTredici", QStringLiteral("Aggiornata al:")), r, 0);
        m_labelDataAgg = label(p, "LabelDataAgg", QStringLiteral("<non disponibile>"));
        l->addWidget(m_labelDataAgg, r++, 1, 1, 2);
        l->addWidget(label(p, "Label30", QStringLiteral("INFORMAZIONI AGGIUNTIVE SULLA CISTERNA")), r++, 0, 1, 4);
        l->addWidget(label(p, "Label23", QStringLiteral("Numero della prima pompa collegata alla  cisterna     : ")), r, 0, 1, 2);
        m_labelNumPompa = label(p, "LabelNumPompa", QString());
        l->addWidget(m_labelNumPompa, r++, 2);
        l->addWidget(label(p, "Label32", QStringLiteral("Valore analogico della sonda di livello (se presente) :        ")), r, 0, 1, 2);
        m_labelSonda = label(p, "LabelSonda", QString());
        l->addWidget(m_labelSonda, r++, 2);
        l->addWidget(label(p, "Label34", QStringLiteral("ID univoco per l'identificazione  sul server SQL         :")), r, 0, 1, 2);
        m_labelID = label(p, "LabelID", QString());
        l->addWidget(m_labelID, r++, 2);
        m_dateTimePickerDa = named(new QDateEdit(QDate(2000, 1, 1), p), "DateTimePickerDa");
        m_dateTimePickerA = named(new QDateEdit(QDate(2000, 1, 1), p), "DateTimePickerA");
        for (QDateEdit* d : {m_dateTimePickerDa, m_dateTimePickerA}) d->setCalendarPopup(true);
        l->addWidget(m_dateTimePickerDa, r, 0);
        l->addWidget(m_dateTimePickerA, r, 1);
        l->addWidget(button(p, "BitBtnRapportoCarichi", QStringLiteral("Storico")), r++, 2);
        l->addWidget(memo(p, "Memo2"), r++, 0, 1, 4);
        l->addWidget(button(p, "BitBtn2", QStringLiteral("OK")), r++, 3);
    }
    for (QWidget* p : {m_panelInserimento, m_panelSblocco, m_panelGiacenze}) {
        // The cast is sound because all three panels were created as QFrame above; a panel of
        // another widget type must not be added to this list.
        static_cast<QFrame*>(p)->setFrameShape(QFrame::Panel);
        // The panels lie over the output area in the same cell. Without a filled background, the
        // text below would show through them.
        p->setAutoFillBackground(true);
        right->addWidget(p, 0, 0);
        p->hide();
    }

    m_listBoxLingua = named(new QListWidget(this), "ListBoxLingua");
    // Placed by fixed coordinates, outside the layout. Its right edge is at 560 + 200 = 760,
    // inside the minimum window width of 860, and being created last it opens above the panels.
    m_listBoxLingua->setGeometry(560, 40, 200, 160);
    m_listBoxLingua->hide();
    // A fixed size that holds the header row whole: no button lies over the host box's arrow. It grows to what the
    // controls need each time the window is shown, so that captions set after this (the debug mode numbers them)
    // are whole too.
    platform::keepFixedSize(*this, root->sizeHint().expandedTo(QSize(860, 560)));
    platform::centreWhenShown(*this);
}

// The closing work runs before the event is accepted, and its outcome cannot keep the window open.
void THttpTestForm::closeEvent(QCloseEvent* event) {
    formClose();
    event->accept();
}

// Returning true ends the event's handling here; otherwise it goes on to the watched control as
// usual.
bool THttpTestForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched == m_comboBoxNomiCisterne->lineEdit() &&
        m_bitBtnEditCisterne->isEnabled()) {
        // Names are typed only after the edit button.
        m_bitBtnEditCisterne->setFocus();
        return true;
    }
    if (event->type() == QEvent::MouseButtonDblClick) {
        // The handler's name does not match the logo: the second logo calls image1DblClick, while
        // the first and third act like the web server button. Double-clicks in the tank name field
        // are passed on, so selecting a word there still works.
        if (watched == m_image2) image1DblClick();
        else if (watched == m_image1 || watched == m_image3) buttonWebServerClick();
        else return QWidget::eventFilter(watched, event);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void THttpTestForm::createAboutBox() {
    // Created at first use with the edition known at that moment; a later change of edition does
    // not alter an existing box. The form is passed twice, as the window to enable again and as
    // the parent that deletes the box.
    if (!m_aboutBox) m_aboutBox = new TAboutBox(m_edition, m_services.urls, m_options.hosts, this, this);
}

void THttpTestForm::speedButtonVeveInfoClick() {
    createAboutBox();
    // show() returns at once, unlike exec(), so code after this call would run while the box is
    // still open.
    m_aboutBox->show();
}

}  // namespace companion
