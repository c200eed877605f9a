/*
 * Builds the information box in code, with its controls stacked in one column, and gives the main
 * window back to the user when the box disappears. The OK button hides the box instead of
 * destroying it, so its owner can show the same object again. The download address is put together
 * once in the constructor and handed to the URL opener on a click. The opener and the main window
 * are borrowed and must outlive the box.
 */
#include "companion/TAboutBox.h"

#include "companion/CompanionSession.h"
#include "platform/WindowKeys.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace companion {

TAboutBox::TAboutBox(const QString& edition, platform::UrlOpener& urls, const online::OnlineHosts& hosts,
                     QWidget* mainWindow, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint),
      m_urls(urls),
      m_downloadPage(QStringLiteral("http://") + hosts.makerWeb + QStringLiteral("/download/vironline.html")),
      m_mainWindow(mainWindow) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("Info"));
    auto* layout = new QVBoxLayout(this);
    auto* image = new QLabel(QStringLiteral("Vireo"), this);
    image->setObjectName(QStringLiteral("Image1"));
    image->setAlignment(Qt::AlignCenter);
    auto* product = new QLabel(QLatin1String(kProductName), this);
    product->setObjectName(QStringLiteral("ProductName"));
    auto* version = new QLabel(QLatin1String(CompanionSession::kVersion), this);
    version->setObjectName(QStringLiteral("LabelVersione"));
    auto* link = new QPushButton(QStringLiteral("Fare click per scaricare l'ultima versione di questo programma"), this);
    link->setObjectName(QStringLiteral("URLLabel1"));
    link->setFlat(true);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("BitBtn1"));
    for (QWidget* w : {static_cast<QWidget*>(image), static_cast<QWidget*>(product), static_cast<QWidget*>(version),
                       static_cast<QWidget*>(link), static_cast<QWidget*>(ok)})
        layout->addWidget(w);
    // Hidden widgets take no room in the layout, so the version, the link and OK move together.
    if (edition != QLatin1String("Vireo")) {
        product->hide();
        image->hide();
    }
    connect(ok, &QPushButton::clicked, this, &TAboutBox::bitBtn1Click);
    connect(link, &QPushButton::clicked, this, &TAboutBox::openDownloadPage);
    platform::keysAsDesigned(*this);
}

void TAboutBox::bitBtn1Click() { hide(); }

void TAboutBox::openDownloadPage() { m_urls.open(m_downloadPage); }

// Hiding is the common end of OK, Esc and the window's close button, so the main window is enabled
// again here rather than in each of them. It may be null.
void TAboutBox::hideEvent(QHideEvent* event) {
    if (m_mainWindow) m_mainWindow->setEnabled(true);
    QDialog::hideEvent(event);
}

}  // namespace companion
