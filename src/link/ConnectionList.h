#pragma once

#include "link/ConnectionString.h"

#include "platform/Result.h"
#include "platform/WorkFolder.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

namespace comlink {

// How a site's controller is reached, decided by the beginning of its number (trimmed, upper case).
enum class SiteKind {
    Serial,     // "COM" + digits, used whole ("COM10"), or a device path ("/dev/ttyUSB0")
    Tcp,        // "TCP:nnn.nnn.nnn.nnn:pppp": a serial-to-TCP server or a LAN module by address
    LanModule,  // "TCP:ZULAN-" + the module's two-character name, port 1001
    Telephone,  // anything else: dialled through the modem
};

// One row of the site list: a description and the number under which the site's controller is reached.
struct Site {
    QString description;  // as stored: the 30 columns, blanks kept
    QString number;       // as stored: columns 31-60, blanks kept

    // The number as the kinds read it: trimmed and in upper case.
    QString key() const { return number.trimmed().toUpper(); }
    SiteKind kind() const;
    // A "TCP:" number that the link can use (a LAN module by name, or the 24-character address form).
    bool tcpWellFormed() const;
    // Where a "TCP:" row points (the receiver links and the controller link read the same form).
    LinkAddress address() const;
    // The device of a serial row: the whole name ("COM10"), a device path in the case it was written.
    QString serialDevice() const;
};

// "TCP:" followed by "ZULAN-" and a name, or exactly 24 characters with "." at 8, 12, 16 and ":" at 20.
bool tcpNumberWellFormed(const QString& key);
// A telephone number the modem may be given: digits, blanks and the dial characters + * # , ; W P T ( ) -
// only ("AT" commands cannot ride on it).
bool telephoneNumberValid(const QString& number);

// The site list impianti.txt: one line per site, description in columns 1-30 and number in 31-60, padded with
// blanks, written with CR LF after every line and sorted by description. This class is the only code that reads
// or writes the file.
//
// A site is known by its description (trimmed, letter case aside): that is what the user reads and chooses in the
// list, while its position moves with every site added before it. A save puts the sites this list changed since
// its load onto the file as it is then, under the folder's writer lock: sites another station added, changed or
// removed meanwhile stay as it left them.
class ConnectionList {
public:
    static constexpr int kFieldWidth = 30;
    static constexpr const char* kFileName = "impianti.txt";
    // 62 bytes a site: 256 KiB is some 4,000 sites.
    static constexpr qint64 kLargestFile = 256 << 10;

    explicit ConnectionList(const platform::WorkFolder& folder) : m_folder(folder) {}

    // The rows in file order after sorting; a missing file gives none. What a later save compares the rows with.
    platform::Result<QList<Site>> load();
    // `rows` are the window's rows as it has them now, `shows[i]` the index of the site of load() that row i shows
    // (-1, or past the list: a new row; a site no row shows any more is removed). A row as it was read stays the
    // line it was; a changed row that has both fields is saved trimmed and padded, one missing a field removes its
    // site. Those changes (a new number, a new description: the same site moved) go onto the file as it is now
    // under the folder's writer lock, the rest of the file stays, and the lines are sorted and replace the file
    // atomically; a save without a change writes nothing. A site that another station changed or removed since the
    // load, or a description that another station's site holds now, keeps the other station's line: its
    // description is in the answer. A field longer than its 30 columns, a telephone number with other than dial characters or a
    // description given twice refuses the whole save (Fault::BadLine, the detail names the row counted from 1) and
    // leaves the file as it was.
    platform::Result<QStringList> save(const QList<Site>& rows, const QList<qsizetype>& shows);

    // A row that cannot be saved: its index in the rows given and why.
    struct RowProblem {
        enum What { LongDescription, LongNumber, NotDialCharacters, SameDescription };
        int row = 0;
        What what = LongDescription;
    };
    // The first row that save() would refuse, if any (rows missing a field are skipped, as the save skips them).
    static std::optional<RowProblem> check(const QList<Site>& rows);

    // The line of one row as saved (60 characters).
    static QString lineOf(const Site& site);
    // The rows of lines in ascending order.
    static QList<Site> rowsOf(QStringList lines);

private:
    const platform::WorkFolder& m_folder;
    QStringList m_read;  // the lines of the rows at the last load or save, in the rows' order
};

}  // namespace comlink
