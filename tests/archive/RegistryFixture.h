/*
 * Builds the registry editor and the list editor on one temporary folder, so that tests can work
 * their controls and then read the files, boxes and shared lists. Both windows get their
 * surroundings from context(), whose callbacks point back into the fixture, so it must stay where
 * it was built. registryLine() spells out the expected file lines independently of the program's
 * own writer.
 */
#pragma once

#include "archive/RegistryContext.h"
#include "archive/TFormAnagrafica.h"
#include "archive/TFormEditLista.h"
#include "messages/BuiltInMessages.h"

#include "TestServices.h"

#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableWidget>

#include <memory>

namespace support {

// The two registry windows over a temporary folder, with the built-in message texts and the program's shared
// lists; `post` plays the online client (a failed transfer unless a test replaces it).
struct RegistryWindows {
    TestServices ts;
    messages::MessageTable table;
    // Needs ts, which stands above it: members are built in the order written here. The windows
    // come last and so are destroyed first, while what they use still exists.
    shell::ProgramSettings settings{ts.tmp.file("winvirfree.ini"), QString()};
    archive::ReportState report;
    QStringList vehicles;
    QStringList drivers;
    archive::RegistryProgram program{QStringLiteral("ADMIN"), QStringLiteral("Vireo"), QStringLiteral("1234"),
                                     QStringLiteral(" WinVirFree")};
    // context() wraps this in a lambda that reads the member at each call, so a test may replace
    // it after the windows are built.
    archive::RegistrySync::SignedPost post = [](const QString&, const QString&) { return QStringLiteral("0"); };
    QString host = QStringLiteral("127.0.0.1:9");
    std::unique_ptr<TFormAnagrafica> editor;
    std::unique_ptr<TFormEditLista> lista;

    RegistryWindows() {
        for (const auto& m : messages::builtInMessages())
            table.set(m.number, QString::fromUtf16(m.text).replace(QStringLiteral("\\n"), QStringLiteral("\n")));
        editor = std::make_unique<TFormAnagrafica>(context());
        lista = std::make_unique<TFormEditLista>(context(), *editor);
    }
    archive::RegistryContext context() {
        return {ts.services,
                table,
                settings,
                report,
                [] { return nullptr; },
                vehicles,
                drivers,
                [this] { return program; },
                [this](const QString& url, const QString& body) { return post(url, body); },
                [this] { return host; },
                [] { return QString(); }};
    }
    // Opens the editor as the main window's buttons do: caption message 89 (vehicles) or 90 (drivers).
    void open(int captionMessage) {
        // Only the title tells the editor which registry is meant, so it has to be set before
        // show().
        editor->setWindowTitle(table.text(captionMessage));
        editor->show();
    }
    template <class W = QPushButton>
    W* find(QWidget& w, const char* name) {
        return w.findChild<W*>(QLatin1String(name));
    }
    QTableWidget& grid(QWidget& w) { return *find<QTableWidget>(w, "StringGridAutoMezzi"); }
    QPushButton& button(QWidget& w, const char* name) { return *find(w, name); }
    QString cell(QWidget& w, int row, int column) {
        // A missing item, also one outside the grid, reads as empty text, so a test that cares
        // must check the row count too.
        auto* item = grid(w).item(row, column);
        return item ? item->text() : QString();
    }
};

// A registry line written out by hand.
inline QByteArray registryLine(const char* number, const char* name, const char* group, const char* tag,
                               char counter = ' ', char mark = ' ') {
    return QByteArray(number) + ',' + QByteArray(name).leftJustified(40, ' ') + ',' +
           QByteArray(group).leftJustified(50, ' ') + ',' + tag + ',' + counter + ',' + mark;
}

}  // namespace support
