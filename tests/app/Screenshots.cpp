// Writes a PNG of every window, grabbed offscreen on a 1366x768 screen with its real layout, to the folder named on
// the command line: the main window as it opens and maximised, once as it starts and once with each work panel open,
// the main window of every edition, the device terminal in its three modes, then the other windows.
#include "app/AppContext.h"
#include "app/CardEditorPanel.h"
#include "app/TFormComPort.h"
#include "platform/FieldText.h"
#include "platform/System.h"
#include "tanks/TFormTerminal.h"

#include "MainWindowCovers.h"
#include "RunningProgram.h"
#include "WindowLayout.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <cstdio>

namespace {

void save(QWidget& w, const QString& path) {
    support::showLaidOut(w);
    const QSize smallest = w.minimumSize().expandedTo(w.minimumSizeHint());
    std::printf("%s: %dx%d, smallest %dx%d\n", qPrintable(QFileInfo(path).fileName()), w.width(), w.height(),
                smallest.width(), smallest.height());
    for (const QString& fault : support::layoutFaults(w, support::kMainWindowCovers)) std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(fault));
    if (!w.grab().save(path)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    w.hide();
}

}  // namespace

int main(int argc, char** argv) {
    support::useLaptopScreen();
    QApplication application(argc, argv);
    platform::fixNumericLocale();
    platform::keepFieldsOnOneLine();
    // Made absolute first: the temporary working folder becomes the current directory.
    const QString out = QDir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots")).absolutePath();
    QDir().mkpath(out);

    // Started as a user's installation starts, with its settings of this version.
    support::RunningProgram program;
    program.start();
    app::AppContext& ctx = program.ctx;
    TFormComPort& main = program.main();

    const QStringList panels = {QString(),        QStringLiteral("PanelGiacenze"), QStringLiteral("PanelLimita"),
                                QStringLiteral("PanelSblocco"), QStringLiteral("PanelInserimento"),
                                QStringLiteral("PanelStorico"), QStringLiteral("PanelVirdesk")};
    main.show();
    const QSize opening = main.size();
    for (const QSize size : {opening, support::kWorkArea}) {
        main.resize(size);
        for (const QString& name : panels) {
            QWidget* p = name.isEmpty() ? nullptr : main.findChild<QWidget*>(name);
            if (p) p->show();
            save(main, QStringLiteral("%1/FormComPort-%2x%3%4.png")
                           .arg(out)
                           .arg(size.width())
                           .arg(size.height())
                           .arg(name.isEmpty() ? QString() : QLatin1Char('-') + name));
            if (p) p->hide();
        }
    }
    // The card desk showing a card of each kind, at both sizes.
    QWidget* desk = main.findChild<QWidget*>(QStringLiteral("PanelVirdesk"));
    desk->show();
    cards::CardDesk& cardDesk = ctx.cardDesk();
    cardDesk.writeEnabled = true;
    const struct {
        const char* name;
        std::uint8_t kind, customerHi;
    } shownCards[] = {{"vehicle", 1, 50}, {"driver", 5, 50}, {"data", 8, 50}, {"programming", 9, 85}};
    for (const QSize size : {opening, support::kWorkArea}) {
        main.resize(size);
        for (const auto& card : shownCards) {
            cardDesk.readImage = {};
            cardDesk.readImage[32] = card.customerHi;
            cardDesk.readImage[33] = 12;
            cardDesk.readImage[35] = 7;
            cardDesk.readImage[36] = card.kind;
            cardDesk.readImage[46] = 1;
            cardDesk.takeReadIntoEdit();
            main.cardEditor().fillCardEditor();
            save(main, QStringLiteral("%1/FormComPort-%2x%3-PanelVirdesk-%4.png")
                           .arg(out)
                           .arg(size.width())
                           .arg(size.height())
                           .arg(QLatin1String(card.name)));
        }
    }
    // The programming card's calibration and disabled cards' panels.
    main.resize(opening);
    for (const char* inside : {"PanelCalcolaImp", "PanelDisabilitaAutomezzi"}) {
        QWidget* panel = main.findChild<QWidget*>(QLatin1String(inside));
        panel->show();
        save(main, QStringLiteral("%1/FormComPort-PanelVirdesk-%2.png").arg(out, QLatin1String(inside)));
        panel->hide();
    }
    desk->hide();
    main.findChild<QAbstractButton*>(QStringLiteral("SpeedButtonLingua"))->click();
    save(main, QStringLiteral("%1/FormComPort-ListBoxLingua.png").arg(out));
    main.findChild<QAbstractButton*>(QStringLiteral("SpeedButtonLingua"))->click();

    // The main window of every edition, as it opens on a first start (the cloud editions ask for the account):
    // started with its argument, or named in hardware.txt. The online hosts are a closed local port.
    for (const char* argument : {"TESK", "ZUBOX", "KDX", "TQ55", "FLUVEX", "hardware.txt"}) {
        const bool named = QLatin1String(argument) == QLatin1String("hardware.txt");
        support::RunningProgram edition{named ? QString() : QLatin1String(argument)};
        if (named) edition.t.tmp.write(QStringLiteral("hardware.txt"), "ZUBOX ORSA PUMPS");
        edition.start("[Hosts]\r\nOnlineService=127.0.0.1:1\r\nMakerWeb=127.0.0.1:1\r\nCloudBox=127.0.0.1:1\r\n");
        save(edition.main(), QStringLiteral("%1/FormComPort-%2.png").arg(out, named ? QStringLiteral("hardware") : QLatin1String(argument)));
    }

    // The device terminal as console, table editor and gauge tool.
    QWidget& terminal = *ctx.windows().formTerminal;
    save(terminal, QStringLiteral("%1/FormTerminal.png").arg(out));
    for (int caption : {1463, 1464}) {
        terminal.setWindowTitle(ctx.messages().text(caption));
        save(terminal, QStringLiteral("%1/FormTerminal-%2.png").arg(out).arg(caption == 1463 ? "TankTable" : "ZuLevel"));
    }

    const auto windows = ctx.createdWindows();
    for (QWidget* w : windows.mid(1)) {
        if (w == &terminal) continue;
        save(*w, QStringLiteral("%1/%2.png").arg(out, w->objectName()));
    }
    std::printf("%lld windows written to %s\n", static_cast<long long>(windows.size()), qPrintable(out));
    return 0;
}
