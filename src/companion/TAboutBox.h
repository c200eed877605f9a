#pragma once

#include "online/OnlineHosts.h"
#include "platform/System.h"

#include <QtWidgets/QDialog>

class QLabel;
class QPushButton;

namespace companion {

// The companion's information box: product name and version, the logo, and a link to the maker's download page
// of the program, opened through the URL opener. It stays on top and is shown without being modal.
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kProductName = "VireoOnLine r.";

    // `edition`: the companion's edition when the box is created; any other than "Vireo" hides the product name
    // and the Vireo logo.
    TAboutBox(const QString& edition, platform::UrlOpener& urls, const online::OnlineHosts& hosts,
              QWidget* mainWindow, QWidget* parent = nullptr);

    void bitBtn1Click();
    void openDownloadPage();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    platform::UrlOpener& m_urls;
    QString m_downloadPage;
    QWidget* m_mainWindow;
};

}  // namespace companion
