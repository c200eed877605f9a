#include "companion/THttpTestForm.h"

#include "companion/CompanionCaptions.h"
#include "companion/CompanionMessages.h"
#include "companion/ServiceReports.h"
#include "companion/TAboutBox.h"
#include "online/OnlineCsvExport.h"
#include "online/OnlineUrl.h"
#include "platform/AtomicFile.h"
#include "platform/Printer.h"
#include "platform/TextFile.h"
#include "shell/Edition.h"
#include "tanks/MobileTanks.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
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

constexpr int kNotInMainFolder = 10;
constexpr int kPrintedOn = 56;
constexpr int kCannotPrint = 57;
constexpr int kCopied = 58;
constexpr int kError = 59;
constexpr int kLanguageChanged = 60;
constexpr int kTotaliserWentBack = 86;
constexpr const char* kDownloadReportFile = "repscar.txt";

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
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9 ]*")), e));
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

THttpTestForm::THttpTestForm(const shell::Services& services, FormOptions options, QWidget* parent)
    : QWidget(parent),
      m_services(services),
      m_options(std::move(options)),
      m_codes(BuiltInCodes::load(services.folder)),
      m_excluded(services.folder) {
    setObjectName(QStringLiteral("HttpTestForm"));
    setWindowTitle(QLatin1String(kTitle));
    buildControls();

    m_client = std::make_unique<online::OnlineClient>(
        m_services, [this] { return onlineConfig(); }, m_options.hosts, m_options.secrets, this);
    CompanionSession::Window window;
    window.machineCode = [this] { return m_codMacEdit->text(); };
    window.shownCode = [this] { return m_maskEditCodVireo->text(); };
    window.timeOutMs = [this] { return timeOutMs(); };
    window.hostChosen = [this](int index, const QString& base) {
        m_comboBoxHost->setCurrentIndex(index);
        m_urlEdit->setText(base);
    };
    window.setActionButtonsEnabled = [this](bool on) { setActionButtonsEnabled(on); };
    m_session = std::make_unique<CompanionSession>(m_services, m_messages, *m_client, m_options.hosts, window);
    m_commands = std::make_unique<RemoteCommands>(m_services, m_messages, *m_session);
    m_web = std::make_unique<WebLogin>(m_services, m_messages, *m_session, m_codes);
    m_stock = std::make_unique<StockChange>(m_services, m_messages, *m_session);
    RefuellingDownload::Window downloadWindow;
    downloadWindow.lastId = [this](int slot) { return m_dalRecordEdit[slot]->text(); };
    downloadWindow.setLastId = [this](int slot, const QString& id) { m_dalRecordEdit[slot]->setText(id); };
    downloadWindow.addReportLine = [this](const QString& line) { m_documentMemo->appendPlainText(line); };
    downloadWindow.setActionButtonsEnabled = [this](bool on) { setActionButtonsEnabled(on); };
    m_download = std::make_unique<RefuellingDownload>(m_services, m_messages, *m_session, m_excluded, m_mobileTanks,
                                                      downloadWindow);
    m_shortDateFormat = QLocale::system().dateFormat(QLocale::ShortFormat);
    for (const QString& host : m_session->hostList()) m_comboBoxHost->addItem(host);
    m_comboBoxHost->addItem(QString());
    m_comboBoxHost->addItem(QString());
    m_comboBoxHost->setCurrentIndex(0);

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
    connect(m_maskEditCodVireo, &QLineEdit::textChanged, this, &THttpTestForm::maskEditPompaChange);
    connect(m_getButton, &QPushButton::clicked, this, &THttpTestForm::getButtonClick);
    connect(m_buttonCorreggeData, &QPushButton::clicked, this, [this] { inviaComandoModem(QStringLiteral("/D")); });
    connect(m_buttonDisabilita, &QPushButton::clicked, this, &THttpTestForm::buttonDisabilitaClick);
    connect(m_buttonSblocco, &QPushButton::clicked, this, &THttpTestForm::buttonSbloccoClick);
    connect(m_buttonWebServer, &QPushButton::clicked, this, &THttpTestForm::buttonWebServerClick);
    const struct {
        const char* button;
        const char* letters;
    } cardButtons[] = {{"BitBtnDisabilita", "/AD"}, {"BitBtnRiabilita", "/AR"},
                       {"BitBtnDisabilitaAutista", "/Ad"}, {"BitBtnRiabilitaAutista", "/Ar"}};
    for (const auto& b : cardButtons) {
        const QString letters = QLatin1String(b.letters);
        connect(findChild<QPushButton*>(QLatin1String(b.button)), &QPushButton::clicked, this,
                [this, letters] { sendCardCommand(letters); });
    }
    connect(findChild<QPushButton*>(QStringLiteral("BitBtnAnnulla")), &QPushButton::clicked, this,
            &THttpTestForm::bitBtnAnnullaClick);
    const struct {
        const char* button;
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
                    aggiornaGiacenza(cmd, m_maskEditCist1Write->text().trimmed());
                    chiudiMaskCisterna();
                });
    }
    connect(m_comboBoxNomiCisterne, &QComboBox::currentIndexChanged, this, &THttpTestForm::aggiornaMaskCisterna);
    connect(m_comboBoxNomiCisterne, &QComboBox::editTextChanged, this, &THttpTestForm::aggiornaMaskCisterna);

    m_print = [](const QStringList& lines, const QString& title) { return platform::printLines(lines, title); };

    // An error of the creation handler is shown and the window is still made.
    try {
        formCreate();
    } catch (const std::exception& e) {
        m_services.dialogs.messageBox(QString::fromLocal8Bit(e.what()), QLatin1String(kTitle),
                                      platform::Dialogs::OkOnly, platform::Dialogs::Critical);
    }
}

THttpTestForm::~THttpTestForm() = default;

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
    auto addRow = [&](QWidget* l, QWidget* f) {
        form->addWidget(l, row, 0);
        form->addWidget(f, row, 1);
        ++row;
    };
    m_codMacEdit = edit(fields, "CodMacEdit", QStringLiteral("0000"));
    m_codMacEdit->setReadOnly(true);
    addRow(label(fields, "Label11", QStringLiteral("Codice Macchina: ")), m_codMacEdit);
    auto* label12 = label(fields, "Label12", QStringLiteral("Dal record n.:"));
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
    form->setRowStretch(row, 1);
    right->addWidget(fields, 0, 0);

    m_documentMemo = memo(this, "DocumentMemo");
    m_documentMemo->setFont(QFont(QStringLiteral("Monospace"), 9));
    right->addWidget(m_documentMemo, 0, 0);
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
        int r = 0;
        l->addWidget(label(p, "StaticText1", QStringLiteral("Aggiornamento giacenza")), r++, 0, 1, 4);
        l->addWidget(label(p, "Label22", QStringLiteral("CISTERNA:")), r, 0);
        m_comboBoxNomiCisterne = named(new QComboBox(p), "ComboBoxNomiCisterne");
        m_comboBoxNomiCisterne->setEditable(true);
        m_comboBoxNomiCisterne->setInsertPolicy(QComboBox::NoInsert);
        l->addWidget(m_comboBoxNomiCisterne, r, 1, 1, 2);
        m_bitBtnEditCisterne = button(p, "BitBtnEditCisterne", QStringLiteral("..."));
        l->addWidget(m_bitBtnEditCisterne, r++, 3);
        m_comboBoxListaCisterne = named(new QComboBox(p), "ComboBoxListaCisterne");
        m_comboBoxFileCisterne = named(new QComboBox(p), "ComboBoxFileCisterne");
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
        static_cast<QFrame*>(p)->setFrameShape(QFrame::Panel);
        p->setAutoFillBackground(true);
        right->addWidget(p, 0, 0);
        p->hide();
    }

    m_listBoxLingua = named(new QListWidget(this), "ListBoxLingua");
    m_listBoxLingua->setGeometry(560, 40, 200, 160);
    m_listBoxLingua->hide();
    // A fixed size that holds the header row whole: no button lies over the host box's arrow.
    setFixedSize(root->sizeHint().expandedTo(QSize(860, 560)));
}

void THttpTestForm::formCreate() {
    if (!writeBuiltInMessageFile(m_services.folder).ok()) {
        m_services.dialogs.showMessage(QStringLiteral("Impossibile scrivere il file dei messaggi"));
        m_services.end.request();
    }
    loadMessageTable(m_messages, m_services.folder, m_services.dialogs, m_services.end, m_services.programArgument);
    applyCaptions(*this, m_messages);
    if (const auto hardware = shell::readHardwareFile(m_services.folder)) {
        m_edition = *hardware;
        if (m_edition != QLatin1String("Vireo")) {
            m_image1->hide();
            m_image2->show();
            setWindowTitle(m_edition + QStringLiteral(" On Line"));
        }
    }
}

online::OnlineConfig THttpTestForm::onlineConfig() const {
    online::OnlineConfig c;
    c.machineCode = m_maskEditCodVireo->text();
    c.proxyAuto = false;
    c.proxyHost = m_proxyHostEdit->text();
    c.proxyPort = m_proxyPortEdit->text();
    c.proxyUser = m_proxyUsernameEdit->text();
    c.proxyPassword = m_proxyPasswordEdit->text();
    return c;
}

void THttpTestForm::loadSettings() {
    m_settings = CompanionSettings::load(m_services.folder);
    m_proxyHostEdit->setText(m_settings.proxyHost);
    m_proxyPortEdit->setText(m_settings.proxyPort);
    m_dataEdit->setText(m_settings.data);
    m_dateTimeEdit->setText(m_settings.dateTime);
    m_codMacEdit->setText(m_settings.codMac);
    m_proxyPasswordEdit->setText(m_settings.proxyPw);
    m_proxyUsernameEdit->setText(m_settings.proxyUser);
    for (int i = 0; i < 4; ++i) m_dalRecordEdit[i]->setText(m_settings.ultimoId[i]);
    m_maskEditPompa->setText(m_settings.pompa);
    if (m_settings.filtraPompa != QLatin1String("00")) {
        m_maskEditPompa->setText(m_settings.filtraPompa);
        m_maskEditPompa->setReadOnly(true);
    }
}

void THttpTestForm::storeSettings() {
    m_settings.url = m_urlEdit->text();
    m_settings.proxyHost = m_proxyHostEdit->text();
    m_settings.proxyPort = m_proxyPortEdit->text();
    m_settings.data = m_dataEdit->text();
    m_settings.dateTime = m_dateTimeEdit->text();
    m_settings.codMac = m_codMacEdit->text();
    m_settings.proxyPw = m_proxyPasswordEdit->text();
    m_settings.proxyUser = m_proxyUsernameEdit->text();
    for (int i = 0; i < 4; ++i) m_settings.ultimoId[i] = m_dalRecordEdit[i]->text();
    m_settings.pompa = m_maskEditPompa->text();
}

void THttpTestForm::checkMainProgram() {
    if (!mainProgramPresent(m_services.folder, m_options.programFolder))
        m_services.dialogs.showMessage(m_messages.text(kNotInMainFolder));
}

void THttpTestForm::setMachineCode(const QString& code) {
    // Codes compare as numbers: "1234" stored and 1234 from the template are one code, and the ids stay.
    bool isNumber = false;
    const int current = m_codMacEdit->text().trimmed().toInt(&isNumber);
    const bool same = isNumber ? current == code.toInt() : m_codMacEdit->text() == code;
    if (!same) m_codMacEdit->setText(code);
    m_maskEditCodVireo->setText(m_codMacEdit->text());
}

void THttpTestForm::formShow() {
    if (!m_settingsLoaded) {
        m_settingsLoaded = true;
        m_urlEdit->setText(m_comboBoxHost->itemText(0) + QStringLiteral("/vol/"));
        m_session->setBase(m_urlEdit->text());
        loadSettings();
        m_maskEditCodVireo->setText(m_codMacEdit->text());
    }
    if (upperArgument() == m_codes.hiddenViewArgument.toUpper()) {
        m_displayMemo->show();
        m_codMacEdit->setReadOnly(false);
        for (QLineEdit* e : m_dalRecordEdit) {
            e->setReadOnly(false);
            e->show();
        }
        m_urlEdit->show();
    }
    if (const auto list = tanks::readMobileTankList(m_services.folder)) m_mobileTanks = *list;
    checkMainProgram();
    m_startTotals.load(m_services.folder);
    m_excluded.load();
    checkMainProgram();
    if (const auto code = machineCodeFromFiles(m_services.folder)) setMachineCode(*code);

    m_session->connectOnlineService();
    runMode();

    if (!m_getButton->isHidden()) m_getButton->setFocus();
    else m_buttonDisabilita->setFocus();
    m_session->connectOnlineService();
}

void THttpTestForm::runMode() {
    if (upperArgument() == QLatin1String("SCARICO")) {
        unattendedDownload();
        return;
    }
    const QString mode = commandMode(m_services.programArgument);
    if (mode == QLatin1String("AGGDATA")) {
        inviaComandoModem(QStringLiteral("/D"));
        m_services.end.request();
    } else if (mode == QLatin1String("COMANDO")) {
        if (const auto command = comandoCommand(m_options.secondArgument)) inviaComandoModem(*command);
        m_services.end.request();
    }
}

void THttpTestForm::formClose() {
    storeSettings();
    m_settings.save(m_services.folder);
    m_session->httpGetSigned(m_session->base() + QStringLiteral("log.asp?p=") +
                                 QString::fromLatin1(online::queryValue(
                                     m_codMacEdit->text() + QStringLiteral("00_VOL,START,VireoOnLine r.") +
                                     QLatin1String(CompanionSession::kVersion))),
                             1000);
    exportOnlineCsv();
}

void THttpTestForm::getButtonClick() {
    clearOutput();
    RefuellingDownload::Inputs in;
    in.machineCode = m_codMacEdit->text();
    in.base = m_urlEdit->text();
    for (int i = 0; i < m_comboBoxHost->count(); ++i) in.hostItems << m_comboBoxHost->itemText(i);
    in.timeOutMs = timeOutMs();
    in.numAutiHex = m_settings.numAutiHex;
    in.filtraPompa = m_settings.filtraPompa;
    in.noZeroKm = m_settings.noZeroKm;
    in.zuboxKdx = m_settings.zuboxKdx;
    in.silent = m_silentMode;
    m_download->run(in);
}

void THttpTestForm::downloadSilently() {
    m_silentMode = true;
    getButtonClick();
    m_silentMode = false;
}

void THttpTestForm::unattendedDownload() {
    downloadSilently();
    const QString report = m_documentMemo->toPlainText();
    const QStringList lines = report.isEmpty() ? QStringList() : report.split(QLatin1Char('\n'));
    if (const auto st = platform::text::rewriteLines(m_services.folder.find(QLatin1String(kDownloadReportFile)), lines);
        !st.ok())
        m_services.log.logEvent(shell::EventLog::Errors, st.error().detail);
    storeSettings();
    // zuboxKDX stays as the file holds it: this run does not write it.
    if (const auto st = m_settings.save(m_services.folder, false); !st.ok())
        m_services.log.logEvent(shell::EventLog::Errors, st.error().detail);
    exportOnlineCsv();
    m_services.end.request();
}

void THttpTestForm::exportOnlineCsv() {
    online::CsvExportOptions options;
    for (int pump = 1; pump <= 99; ++pump) options.rules.startingTotals[size_t(pump)] = m_startTotals.at(pump);
    options.rules.clearBigDrivers = m_settings.numAutiHex != QLatin1String("SI");
    options.rules.clearFlaggedKm = !m_settings.noZeroKm;
    options.warningText = m_messages.text(kTotaliserWentBack);
    if (!m_silentMode)
        options.warn = [this](const QString& text) { m_services.dialogs.showMessage(text); };
    online::OnlineCsvExport(m_services).run(options);
}

void THttpTestForm::closeEvent(QCloseEvent* event) {
    formClose();
    event->accept();
}

void THttpTestForm::setActionButtonsEnabled(bool on) {
    for (QPushButton* b : {m_getButton, m_buttonCorreggeData, m_buttonDisabilita, m_buttonGiacenze, m_buttonSblocco,
                           m_buttonEsiti, m_buttonImpianti, m_buttonRapportoCisterne})
        b->setEnabled(on);
}

void THttpTestForm::codMacEditChange() {
    for (int i = 0; i < 3; ++i) m_dalRecordEdit[i]->setText(QStringLiteral("00000000"));
    const QString code = m_codMacEdit->text();
    m_maskEditCodVireo->setText(code);
    m_session->clearSessionKey();
    bool isNumber = false;
    int number = code.trimmed().toInt(&isNumber);
    if (!isNumber) number = 0;
    if (number >= 5000 && number <= 6000) {
        m_image1->hide();
        m_image2->show();
        setWindowTitle(QStringLiteral("Tesk On Line"));
        m_edition = QStringLiteral("TESK");
        m_bevel7->hide();
    } else if (upperArgument() == QLatin1String("FLUVEX") || (number >= 1000 && number <= 2000)) {
        m_image1->hide();
        m_bevel1->hide();
        m_image3->show();
        for (QPushButton* b : {m_buttonSblocco, m_buttonWebServer, m_buttonGiacenze, m_buttonRapportoCisterne,
                               m_getButton})
            b->hide();
        setWindowTitle(QStringLiteral("Fluvexa On Line"));
        m_edition = QStringLiteral("FLUVEXA");
    } else {
        m_bevel7->hide();
    }
    m_maskEditCodVireo->setText(code);
}

void THttpTestForm::editPasswordChange() {
    const bool unlocked = m_editPassword->text() == m_codes.serviceAccessCode;
    m_documentMemo->setVisible(!unlocked);
    for (QLineEdit* e : {m_proxyHostEdit, m_proxyPortEdit, m_proxyUsernameEdit, m_proxyPasswordEdit})
        e->setEnabled(unlocked);
}

void THttpTestForm::bitBtn1Click() { m_editPassword->clear(); }

void THttpTestForm::comboBoxHostChange(int index) {
    m_session->chooseHost(m_comboBoxHost->itemText(index));
    m_urlEdit->setText(m_session->base());
}

void THttpTestForm::speedButtonLinguaClick() {
    if (m_listBoxLingua->isVisible()) {
        m_listBoxLingua->hide();
        return;
    }
    m_listBoxLingua->clear();
    QDir dir(m_services.folder.root());
    m_listBoxLingua->addItems(dir.entryList({QStringLiteral("*.vol")}, QDir::Files, QDir::Name | QDir::IgnoreCase));
    m_listBoxLingua->show();
    m_listBoxLingua->raise();
}

void THttpTestForm::listBoxLinguaClick(const QString& fileName) {
    m_listBoxLingua->hide();
    // Only a name of the list: the copy never reads outside the working folder.
    QFile chosen(QDir(m_services.folder.root()).filePath(fileName));
    bool copied = !fileName.contains(QLatin1Char('/')) && !fileName.contains(QLatin1Char('\\')) &&
                  chosen.open(QIODevice::ReadOnly);
    if (copied) {
        const QByteArray bytes = chosen.readAll();
        copied = chosen.error() == QFileDevice::NoError;
        if (copied) {
            platform::AtomicFile out(m_services.folder.find(kLanguageOverride));
            out.write(bytes);
            copied = out.commit().ok();
        }
    }
    if (!copied) {
        m_services.dialogs.showMessage(m_messages.text(kError));
        return;
    }
    m_services.dialogs.showMessage(m_messages.text(kLanguageChanged));
    m_services.end.request();
}

void THttpTestForm::speedButtonStampanteClick() {
    const QString text = m_documentMemo->toPlainText();
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (text.isEmpty() || lines.size() <= 1) return;
    const QStringList heading = {
        QString(55, QLatin1Char('-')),
        m_messages.text(kPrintedOn) + QLocale::system().toString(m_services.clock.now(), QLocale::ShortFormat)};
    m_documentMemoStampa->setPlainText(text + QLatin1Char('\n') + heading.join(QLatin1Char('\n')));
    const platform::Status first = m_print(lines + heading, QStringLiteral("VirOnLine"));
    if (first.ok() || first.fault() == platform::Fault::Cancelled) return;
    m_documentMemoStampa->setPlainText(text);
    if (!m_print(lines, QStringLiteral("VirOnLine")).ok()) m_services.dialogs.showMessage(m_messages.text(kCannotPrint));
}

void THttpTestForm::speedButton1Click() {
    m_documentMemo->selectAll();
    platform::copyToClipboard(m_documentMemo->toPlainText());
    m_services.beeper.beep();
    m_services.dialogs.showMessage(m_messages.text(kCopied));
}

void THttpTestForm::clearOutput() {
    m_displayMemo->clear();
    m_documentMemo->clear();
}

int THttpTestForm::inviaComandoModem(const QString& command) {
    clearOutput();
    setActionButtonsEnabled(false);
    const auto outcome = m_commands->send(m_codMacEdit->text() + m_maskEditPompa->text(), command, timeOutMs(),
                                          commandMode(m_services.programArgument) == QLatin1String("COMANDO"));
    setActionButtonsEnabled(true);
    m_documentMemo->setPlainText(outcome.memo);
    return outcome.result;
}

void THttpTestForm::maskEditPompaChange() {
    const QString pump = RemoteCommands::twoDigitPump(m_maskEditPompa->text());
    if (pump != m_maskEditPompa->text()) m_maskEditPompa->setText(pump);
}

void THttpTestForm::buttonDisabilitaClick() {
    setActionButtonsEnabled(false);
    m_panelInserimento->show();
    m_panelInserimento->raise();
}

void THttpTestForm::bitBtnAnnullaClick() {
    m_panelInserimento->hide();
    setActionButtonsEnabled(true);
}

void THttpTestForm::buttonSbloccoClick() {
    m_panelSblocco->show();
    m_panelSblocco->raise();
    setActionButtonsEnabled(false);
}

void THttpTestForm::bitBtnAnnullaSbloccoClick() {
    m_panelSblocco->hide();
    setActionButtonsEnabled(true);
}

void THttpTestForm::sendCardCommand(const QString& letters) {
    const auto card = RemoteCommands::cardNumber(m_maskEditNumero->text());
    if (!card) {
        // Nothing is sent; the panel stays open until "Annulla".
        m_services.dialogs.messageBox(QStringLiteral("'%1' is not a valid integer value").arg(m_maskEditNumero->text()),
                                      QLatin1String(kTitle), platform::Dialogs::OkOnly, platform::Dialogs::Critical);
        return;
    }
    sendPanelCommand(m_panelInserimento, letters + *card);
}

void THttpTestForm::sendPanelCommand(QWidget* panel, const QString& command) {
    inviaComandoModem(command);
    panel->hide();
    setActionButtonsEnabled(true);
}

void THttpTestForm::buttonWebServerClick() {
    m_buttonWebServer->setEnabled(false);
    m_web->webServer(m_codMacEdit->text(), m_maskEditCodVireo->text(), timeOutMs());
    m_buttonWebServer->setEnabled(true);
}

void THttpTestForm::image1DblClick() { m_web->openLogin(m_maskEditCodVireo->text()); }

bool THttpTestForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched == m_comboBoxNomiCisterne->lineEdit() &&
        m_bitBtnEditCisterne->isEnabled()) {
        // Names are typed only after the edit button.
        m_bitBtnEditCisterne->setFocus();
        return true;
    }
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == m_image2) image1DblClick();
        else if (watched == m_image1 || watched == m_image3) buttonWebServerClick();
        else return QWidget::eventFilter(watched, event);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

namespace {
QStringList replyRows(const QString& reply) {
    QStringList lines = reply.split(QLatin1Char('\n'));
    for (QString& l : lines)
        if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    if (!lines.isEmpty()) lines.removeFirst();
    return lines;
}
QString query(const QString& value) { return QString::fromLatin1(online::queryValue(value)); }
}  // namespace

bool THttpTestForm::listaCisterne() {
    clearOutput();
    setActionButtonsEnabled(false);
    m_documentMemo->setPlainText(m_messages.text(25) + m_codMacEdit->text() + QLatin1Char('\n') + m_messages.text(3));
    const QString reply = m_session->httpGetSigned(m_session->base() +
                                                       QStringLiteral("listaCisterne.asp?device=CLI&codiceMacchina=") +
                                                       query(m_codMacEdit->text()) + QStringLiteral("&nPompa=") +
                                                       query(m_maskEditPompa->text()),
                                                   30000);
    if (reply.isEmpty()) {
        m_services.beeper.beep();
        m_services.dialogs.showMessage(m_messages.text(67));
        setActionButtonsEnabled(true);
        return false;
    }
    setActionButtonsEnabled(true);
    const QStringList rows = replyRows(reply);
    m_documentMemo->setPlainText(rows.join(QLatin1Char('\n')));
    if (rows.isEmpty()) {
        m_services.dialogs.showMessage(m_messages.text(26));
        return false;
    }
    platform::text::rewriteLines(m_services.folder.find(QLatin1String(tanklist::kScratchFile)), rows);
    const auto names = platform::text::readLines(m_services.folder.find(QLatin1String(tanklist::kNamesFile)));
    if (names.ok()) m_namesFile = names.value();
    m_documentMemo->clear();
    const tanklist::Listing listing = tanklist::merge(rows, m_namesFile, m_excluded, m_messages);
    m_tankRows = listing.rows;
    m_tankNames = listing.names;
    m_namesFile = listing.namesFile;
    {
        const QSignalBlocker a(m_comboBoxNomiCisterne);
        m_comboBoxListaCisterne->clear();
        m_comboBoxListaCisterne->addItems(m_tankRows);
        m_comboBoxNomiCisterne->clear();
        m_comboBoxNomiCisterne->addItems(m_tankNames);
        m_comboBoxFileCisterne->clear();
        m_comboBoxFileCisterne->addItems(m_namesFile);
    }
    m_documentMemo->setPlainText(listing.memo.join(QLatin1Char('\n')));
    if (!m_tankNames.isEmpty()) {
        const QSignalBlocker a(m_comboBoxNomiCisterne);
        m_comboBoxNomiCisterne->setCurrentIndex(0);
        m_comboBoxListaCisterne->setCurrentIndex(0);
    }
    aggiornaMaskCisterna();
    platform::text::rewriteLines(m_services.folder.find(QLatin1String(tanklist::kNamesFile)), m_namesFile);
    return true;
}

void THttpTestForm::aggiornaMaskCisterna() {
    const int index = m_comboBoxNomiCisterne->currentIndex();
    const QString text = m_comboBoxNomiCisterne->currentText();
    if (index >= 0 && index < m_tankRows.size() && text == m_comboBoxNomiCisterne->itemText(index)) {
        const QString& row = m_tankRows[index];
        m_comboBoxListaCisterne->setCurrentIndex(index);
        m_maskEditCist1Read->setText(tanklist::stock(row));
        m_labelDataAgg->setText(tanklist::updated(row));
        m_maskEditGiacDaSonda1->setText(tanklist::probeStockShown(row));
        m_labelNumPompa->setText(tanklist::pump(row));
        m_labelID->setText(tanklist::id(row));
        m_labelSonda->setText(tanklist::probeValue(row));
        for (QString& line : m_namesFile)
            if (line.startsWith(tanklist::id(row))) {
                line = tanklist::idAndSeparator(row) + m_tankNames[index];
                break;
            }
        return;
    }
    // The operator is typing a new name for the tank shown.
    const int row = m_comboBoxListaCisterne->currentIndex();
    if (row >= 0 && row < m_tankNames.size()) m_tankNames[row] = text;
}

void THttpTestForm::chiudiMaskCisterna() {
    if (!m_bitBtnEditCisterne->isEnabled() && m_tankRows.size() == m_tankNames.size()) {
        QStringList lines;
        for (int i = 0; i < m_tankRows.size(); ++i) lines << tanklist::idAndSeparator(m_tankRows[i]) + m_tankNames[i];
        m_namesFile = lines;
        platform::text::rewriteLines(m_services.folder.find(QLatin1String(tanklist::kNamesFile)), lines);
    }
    setActionButtonsEnabled(true);
    m_panelGiacenze->hide();
}

void THttpTestForm::buttonGiacenzeClick() {
    if (!listaCisterne()) return;
    m_dateTimePickerA->setDate(m_services.clock.now().date());
    m_maskEditCist1Write->setText(QStringLiteral("0"));
    m_panelGiacenze->show();
    m_panelGiacenze->raise();
    m_bitBtnEditCisterne->setEnabled(true);
    setActionButtonsEnabled(false);
}

void THttpTestForm::buttonRapportoCisterneClick() { listaCisterne(); }

bool THttpTestForm::aggiornaGiacenza(const QString& command, const QString& litres) {
    clearOutput();
    setActionButtonsEnabled(false);
    const auto outcome =
        m_stock->send(m_maskEditCodVireo->text(), m_labelNumPompa->text(), command, litres, timeOutMs());
    setActionButtonsEnabled(true);
    if (outcome.calculatedStock) m_maskEditCist1Read->setText(*outcome.calculatedStock);
    m_documentMemo->setPlainText(outcome.memo);
    return outcome.ok;
}

void THttpTestForm::bitBtnEditCisterneClick() { m_bitBtnEditCisterne->setEnabled(false); }

void THttpTestForm::runReport(const QStringList& title, const QString& url, const char* fileName,
                              const std::function<QStringList(const QStringList&)>& build) {
    clearOutput();
    setActionButtonsEnabled(false);
    m_documentMemo->setPlainText((title + QStringList{m_messages.text(3)}).join(QLatin1Char('\n')));
    const QString reply = m_session->httpGetSigned(url, timeOutMs());
    if (reply.isEmpty()) {
        m_services.beeper.beep();
        m_services.dialogs.showMessage(m_messages.text(67));
        setActionButtonsEnabled(true);
        return;
    }
    setActionButtonsEnabled(true);
    const QString path = m_services.folder.find(QLatin1String(fileName));
    platform::text::rewriteLines(path, replyRows(reply));
    m_documentMemo->clear();
    const auto rows = platform::text::readLines(path);
    m_documentMemo->setPlainText(build(rows.ok() ? rows.value() : QStringList()).join(QLatin1Char('\n')));
}

void THttpTestForm::buttonEsitiClick() {
    runReport({m_messages.text(32) + m_codMacEdit->text()},
              m_session->base() + QStringLiteral("listaComandiModem.asp?device=CLI&codiceMacchina=") +
                  query(m_codMacEdit->text() + m_maskEditPompa->text()),
              reports::kCommandFile, [this](const QStringList& rows) { return reports::commandReport(rows, m_messages); });
}

void THttpTestForm::buttonImpiantiClick() {
    runReport({m_messages.text(44) + m_codMacEdit->text()},
              m_session->base() + QStringLiteral("listaImpianti.asp?device=CLI&codiceMacchina=") +
                  query(m_codMacEdit->text()),
              reports::kInstallationFile, [this](const QStringList& rows) {
                  return reports::installationReport(rows, m_maskEditCodVireo->text(), m_startTotals, m_messages);
              });
}

QString THttpTestForm::chosenTankName() const {
    const int index = m_comboBoxNomiCisterne->currentIndex();
    if (index >= 0 && m_comboBoxNomiCisterne->currentText() == m_comboBoxNomiCisterne->itemText(index))
        return m_comboBoxNomiCisterne->itemText(index);
    return m_messages.text(27) + m_labelNumPompa->text();
}

void THttpTestForm::bitBtnRapportoCarichiClick() {
    m_panelGiacenze->hide();
    const reports::StockChangePeriod period{m_dateTimePickerDa->date(), m_dateTimePickerA->date(), m_shortDateFormat};
    const QString tank = chosenTankName();
    runReport({m_messages.text(49), m_messages.text(46) + m_codMacEdit->text()},
              m_session->base() + QStringLiteral("listaVariazioniGiacenza.asp?device=CLI&codiceMacchina=") +
                  query(m_codMacEdit->text()) + QStringLiteral("&numeroPompa=") + query(m_labelNumPompa->text()) +
                  reports::periodQuery(period.from, period.to),
              reports::kStockChangeFile, [this, period, tank](const QStringList& rows) {
                  return reports::stockChangeReport(rows, tank, period, m_services.clock.now(), m_messages);
              });
}

void THttpTestForm::createAboutBox() {
    if (!m_aboutBox) m_aboutBox = new TAboutBox(m_edition, m_services.urls, m_options.hosts, this, this);
}

void THttpTestForm::speedButtonVeveInfoClick() {
    createAboutBox();
    m_aboutBox->show();
}

}  // namespace companion
