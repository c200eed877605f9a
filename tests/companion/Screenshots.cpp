// Writes a PNG of the companion's main window in each edition, as it starts and with each work panel open, and of
// its about box, to the folder named on the command line, with any layout fault it sees.
#include "companion/THttpTestForm.h"
#include "companion/TAboutBox.h"
#include "platform/FieldText.h"
#include "platform/System.h"

#include "CompanionCovers.h"
#include "TestServices.h"
#include "WindowLayout.h"

#include <QtCore/QDir>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QApplication>

#include <cstdio>

int main(int argc, char** argv) {
    support::useLaptopScreen();
    QApplication application(argc, argv);
    platform::fixNumericLocale();
    platform::keepFieldsOnOneLine();
    const QString out = QDir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots")).absolutePath();
    QDir().mkpath(out);

    auto save = [&out](QWidget& w, const QString& name) {
        support::showLaidOut(w);
        std::printf("%s: %dx%d\n", qPrintable(name), w.width(), w.height());
        for (const QString& fault : support::layoutFaults(w, support::kCompanionCovers))
            std::fprintf(stderr, "%s: %s\n", qPrintable(name), qPrintable(fault));
        if (!w.grab().save(out + QLatin1Char('/') + name)) std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
    };
    // The edition follows the installation code (and the FLUVEX argument) as at the start.
    const struct {
        const char* name;
        const char* code;
        const char* argument;
    } editions[] = {{"", "3456", ""}, {"-TESK", "5286", ""}, {"-FLUVEX", "3456", "FLUVEX"}};
    support::TestServices services;
    for (const auto& e : editions) {
        services.services.programArgument = QLatin1String(e.argument);
        companion::THttpTestForm edition(services.services, companion::FormOptions{});
        edition.findChild<QLineEdit*>(QStringLiteral("CodMacEdit"))->setText(QLatin1String(e.code));
        for (const char* panel : {"", "PanelInserimento", "PanelSblocco", "PanelGiacenze"}) {
            if (*e.name && *panel) continue;
            QWidget* p = *panel ? edition.findChild<QWidget*>(QLatin1String(panel)) : nullptr;
            if (p) p->show();
            save(edition, QStringLiteral("HttpTestForm%1%2.png")
                              .arg(QLatin1String(e.name), *panel ? QLatin1Char('-') + QLatin1String(panel) : QString()));
            if (p) p->hide();
        }
        edition.hide();
    }
    services.services.programArgument.clear();
    companion::THttpTestForm form(services.services, companion::FormOptions{});
    form.createAboutBox();
    save(*form.aboutBox(), QStringLiteral("VirOnLineAboutBox.png"));
    return 0;
}
