// Writes a PNG of the companion's main window, as it starts and with each work panel open, and of its about
// box, to the folder named on the command line.
#include "companion/THttpTestForm.h"
#include "companion/TAboutBox.h"
#include "platform/System.h"

#include "TestServices.h"
#include "WindowLayout.h"

#include <QtCore/QDir>
#include <QtWidgets/QApplication>

#include <cstdio>

int main(int argc, char** argv) {
    support::useLaptopScreen();
    QApplication application(argc, argv);
    platform::fixNumericLocale();
    const QString out = QDir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots")).absolutePath();
    QDir().mkpath(out);

    support::TestServices services;
    companion::THttpTestForm form(services.services, companion::FormOptions{});
    auto save = [&out](QWidget& w, const QString& name) {
        support::showLaidOut(w);
        std::printf("%s: %dx%d\n", qPrintable(name), w.width(), w.height());
        if (!w.grab().save(out + QLatin1Char('/') + name)) std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
    };
    for (const char* panel : {"", "PanelInserimento", "PanelSblocco", "PanelGiacenze"}) {
        QWidget* p = *panel ? form.findChild<QWidget*>(QLatin1String(panel)) : nullptr;
        if (p) p->show();
        save(form, QStringLiteral("HttpTestForm%1.png").arg(*panel ? QLatin1Char('-') + QLatin1String(panel) : QString()));
        if (p) p->hide();
    }
    form.createAboutBox();
    save(*form.aboutBox(), QStringLiteral("VirOnLineAboutBox.png"));
    return 0;
}
