// Writes a PNG of every window, grabbed offscreen, to the folder named on the command line: the main window at
// 1280x800 and 1920x1080, once as it starts and once with each work panel open, then the other windows.
#include "app/AppContext.h"
#include "app/CardEditorPanel.h"
#include "app/TFormComPort.h"
#include "platform/System.h"

#include "TestServices.h"

#include <QtCore/QDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <cstdio>

namespace {

void save(QWidget& w, const QString& path) {
    w.show();
    QApplication::processEvents();
    if (!w.grab().save(path)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    w.hide();
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    platform::fixNumericLocale();
    // Made absolute first: the temporary working folder becomes the current directory.
    const QString out = QDir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots")).absolutePath();
    QDir().mkpath(out);

    support::TestServices services;
    app::AppContext ctx(services.services);
    ctx.createWindows(app::AppContext::programWindows());
    TFormComPort& main = *ctx.windows().formComPort;

    const QStringList panels = {QString(),        QStringLiteral("PanelGiacenze"), QStringLiteral("PanelLimita"),
                                QStringLiteral("PanelSblocco"), QStringLiteral("PanelInserimento"),
                                QStringLiteral("PanelStorico"), QStringLiteral("PanelVirdesk")};
    for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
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
    // The card desk showing a card of each kind, at both sizes, then the disabled-cards page.
    QWidget* desk = main.findChild<QWidget*>(QStringLiteral("PanelVirdesk"));
    desk->show();
    cards::CardDesk& cardDesk = ctx.cardDesk();
    cardDesk.writeEnabled = true;
    const struct {
        const char* name;
        std::uint8_t kind, customerHi;
    } shownCards[] = {{"vehicle", 1, 50}, {"driver", 5, 50}, {"programming", 9, 85}, {"data", 8, 50}};
    for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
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
    main.resize(1280, 800);
    QWidget* disabled = main.findChild<QWidget*>(QStringLiteral("PanelDisabilitaAutomezzi"));
    disabled->show();
    save(main, QStringLiteral("%1/FormComPort-1280x800-PanelVirdesk-PanelDisabilitaAutomezzi.png").arg(out));
    disabled->hide();

    const auto windows = ctx.createdWindows();
    for (QWidget* w : windows.mid(1)) {
        if (w->width() < 200) w->resize(400, 300);
        save(*w, QStringLiteral("%1/%2.png").arg(out, w->objectName()));
    }
    std::printf("%lld windows written to %s\n", static_cast<long long>(windows.size()), qPrintable(out));
    return 0;
}
