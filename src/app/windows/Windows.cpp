#include "app/windows/Windows.h"

#include "app/AppContext.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace app {

DesignedWindow::DesignedWindow(AppContext& ctx, const char* instance, const QString& designCaption, QWidget* parent)
    : QDialog(parent), m_ctx(ctx) {
    setObjectName(QLatin1String(instance));
    setWindowTitle(designCaption);
}

void DesignedWindow::takeCaptions(std::span<const CaptionRow> rows) {
    applyDesignTexts(*this, rows);
    applyCaptions(*this, rows, m_ctx.messages());
}

}  // namespace app

namespace {
using app::CaptionRow;

// The window's own caption from the message table.
constexpr CaptionRow windowCaption(int number, const char* design) {
    return {number, "", CaptionRow::Caption, 0, design};
}
}  // namespace

TFormVirdeskHelp::TFormVirdeskHelp(app::AppContext& ctx, QWidget* parent)
    : DesignedWindow(ctx, "FormVirdeskHelp", QStringLiteral("Virdesk Help"), parent) {
    resize(647, 449);
}

TFormConnessioni::TFormConnessioni(app::AppContext& ctx, QWidget* parent)
    : DesignedWindow(ctx, "FormConnessioni", QString(), parent) {
    static constexpr CaptionRow rows[] = {windowCaption(1249, "Chiamata tramite modem")};
    takeCaptions(rows);
}

TAboutBox::TAboutBox(app::AppContext& ctx, QWidget* parent)
    : DesignedWindow(ctx, "AboutBox", QStringLiteral("About....."), parent) {
    auto* col = new QVBoxLayout(this);
    auto* comments = new QLabel(this);
    comments->setObjectName(QStringLiteral("Comments"));
    comments->setAlignment(Qt::AlignCenter);
    comments->setWordWrap(true);
    col->addWidget(comments);
    auto* update = new QPushButton(this);
    update->setObjectName(QStringLiteral("Button2"));
    col->addWidget(update);
    static constexpr CaptionRow rows[] = {
        {1001, "Button2", CaptionRow::Caption, 0, "Fare CLICK per scaricare l'ultima versione di questo programma"},
        {1002, "Comments", CaptionRow::Caption, 0, nullptr},
    };
    takeCaptions(rows);
    resize(447, 466);
}

TFormInternet::TFormInternet(app::AppContext& ctx, QWidget* parent)
    : DesignedWindow(ctx, "FormInternet", QStringLiteral("Internet"), parent) {}

TFormTerminal::TFormTerminal(app::AppContext& ctx, QWidget* parent)
    : DesignedWindow(ctx, "FormTerminal", QStringLiteral("Terminal Windows"), parent) {}

TFormManutenzioni::TFormManutenzioni(app::AppContext& ctx, QWidget* parent)
    : DesignedWindow(ctx, "FormManutenzioni", QString(), parent) {
    static constexpr CaptionRow rows[] = {windowCaption(1292, "Manutenzioni")};
    takeCaptions(rows);
}

TFormAbbinamento::TFormAbbinamento(app::AppContext& ctx, QWidget* parent)
    : DesignedWindow(ctx, "FormAbbinamento", QString(), parent) {}

TFormCisterne::TFormCisterne(app::AppContext& ctx, QWidget* parent)
    : DesignedWindow(ctx, "FormCisterne", QString(), parent) {
    static constexpr CaptionRow rows[] = {windowCaption(1033, "Cisterne")};
    takeCaptions(rows);
}

TFormEsterni::TFormEsterni(app::AppContext& ctx, QWidget* parent)
    : DesignedWindow(ctx, "FormEsterni", QString(), parent) {
    static constexpr CaptionRow rows[] = {windowCaption(1279, "Inserimento rifornimenti esterni")};
    takeCaptions(rows);
}

TAboutBoxInternetConnect::TAboutBoxInternetConnect(app::AppContext& ctx, QWidget* parent)
    : DesignedWindow(ctx, "AboutBoxInternetConnect", QString(), parent) {
    resize(281, 239);
}

TFormStoricoCisterne::TFormStoricoCisterne(app::AppContext& ctx, QWidget* parent)
    : DesignedWindow(ctx, "FormStoricoCisterne", QString(), parent) {
    static constexpr CaptionRow rows[] = {windowCaption(1426, "Storico Cisterne")};
    takeCaptions(rows);
}

TFormConvertiEsterni::TFormConvertiEsterni(app::AppContext& ctx, QWidget* parent)
    : DesignedWindow(ctx, "FormConvertiEsterni", QString(), parent) {}

TFormAspetta::TFormAspetta(app::AppContext& ctx, QWidget* parent)
    : DesignedWindow(ctx, "FormAspetta", QString(), parent) {}

TFormInfo::TFormInfo(app::AppContext& ctx, QWidget* parent)
    : DesignedWindow(ctx, "FormInfo", QStringLiteral("Info"), parent) {}

TFormVireoCSV::TFormVireoCSV(app::AppContext& ctx, QWidget* parent)
    : DesignedWindow(ctx, "FormVireoCSV", QString(), parent) {}

TFormGrigliaCisterne::TFormGrigliaCisterne(app::AppContext& ctx, QWidget* parent)
    : DesignedWindow(ctx, "FormGrigliaCisterne", QStringLiteral(" "), parent) {}

TFormSMS::TFormSMS(app::AppContext& ctx, QWidget* parent)
    : DesignedWindow(ctx, "FormSMS", QStringLiteral("Table sms"), parent) {
    resize(464, 116);
}

TAboutPyrvox::TAboutPyrvox(app::AppContext& ctx, QWidget* parent)
    : DesignedWindow(ctx, "AboutPyrvox", QStringLiteral("About....."), parent) {
    resize(389, 629);
}
