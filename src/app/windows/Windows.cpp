/*
 * Builds the program's plain windows on a shared base that sets instance name, title and key
 * handling, and saves the cell positions when the tank grid window is destroyed. The base keeps
 * only a reference to the context, so the context must outlive each window.
 */
#include "app/windows/Windows.h"

#include "app/AppContext.h"
#include "platform/WindowKeys.h"
#include "shell/Notices.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QVBoxLayout>

namespace app {

// Does not call takeCaptions, so the window shows designCaption until a derived class does.
DesignedWindow::DesignedWindow(AppContext& ctx, const char* instance, const QString& designCaption, QWidget* parent)
    : QDialog(parent), m_ctx(ctx) {
    setObjectName(QLatin1String(instance));
    setWindowTitle(designCaption);
    platform::keysAsDesigned(*this);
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



TFormInternet::TFormInternet(app::AppContext& ctx, QWidget* parent)
    : DesignedWindow(ctx, "FormInternet", QStringLiteral("Internet"), parent) {}


TFormVireoCSV::TFormVireoCSV(app::AppContext& ctx, QWidget* parent)
    : DesignedWindow(ctx, "FormVireoCSV", QString(), parent) {}

TFormGrigliaCisterne::TFormGrigliaCisterne(app::AppContext& ctx, QWidget* parent)
    : DesignedWindow(ctx, "FormGrigliaCisterne", QStringLiteral(" "), parent) {
    // Starts with no rows and six columns; Qt parentage makes the window delete both grid and
    // layout.
    auto* grid = new QTableWidget(0, 6, this);
    grid->setObjectName(QStringLiteral("StringGridCisterne"));
    (new QVBoxLayout(this))->addWidget(grid);
}

// Runs before the base destructors, so m_ctx and the child grid are still usable here.
TFormGrigliaCisterne::~TFormGrigliaCisterne() { FormDestroy(); }

void TFormGrigliaCisterne::FormDestroy() {
    // A destructor cannot return the save's status, so it is handed to the notice code.
    shell::tellFileFailure(m_ctx.services(), m_ctx.cellPositions().saveIfLoaded());
}


