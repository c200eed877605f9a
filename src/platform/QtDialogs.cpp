/*
 * Puts questions, file choices and notices to the user in modal Qt boxes and turns the answers
 * into the program's own values. Each box lives for one call: it takes its parent from owner(),
 * blocks in its event loop until the user answers, and leaves no state behind here. The three file
 * methods share chooseFile(), which shows the files through a proxy model that rewrites sizes and
 * dates. The notice box gets its rich text from markedUpToHtml(), which can also be used alone.
 */
#include "platform/QtDialogs.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QIdentityProxyModel>
#include <QtCore/QLocale>
#include <QtGui/QFileSystemModel>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QMessageBox>

namespace platform {

namespace {
// The window a box belongs to: the active one, unless it is disabled (a box owned by a disabled window could not
// be answered).
QWidget* owner() {
    QWidget* w = QApplication::activeWindow();
    return w && w->isEnabled() ? w : nullptr;
}
}  // namespace

int QtDialogs::messageBox(const QString& text, const QString& caption, Buttons buttons, Icon icon, int preselected) {
    QMessageBox box(owner());
    box.setWindowTitle(caption.isEmpty() ? QCoreApplication::applicationName() : caption);
    box.setText(text);
    switch (icon) {
    case Information: box.setIcon(QMessageBox::Information); break;
    case Warning: box.setIcon(QMessageBox::Warning); break;
    case Critical: box.setIcon(QMessageBox::Critical); break;
    case Question: box.setIcon(QMessageBox::Question); break;
    case NoIcon: break;
    }
    QMessageBox::StandardButtons sb;
    switch (buttons) {
    case OkOnly: sb = QMessageBox::Ok; break;
    case OkCancel: sb = QMessageBox::Ok | QMessageBox::Cancel; break;
    case YesNo: sb = QMessageBox::Yes | QMessageBox::No; break;
    case YesNoCancel: sb = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    case RetryCancel: sb = QMessageBox::Retry | QMessageBox::Cancel; break;
    case AbortRetryIgnore: sb = QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore; break;
    case YesAbort: sb = QMessageBox::Yes | QMessageBox::Abort; break;
    }
    box.setStandardButtons(sb);
    // Pairs the program's answers with Qt's buttons. A preselected answer counts only when its
    // button is in the box: Cancel preselected in a YesNo box sets nothing, and Qt picks the
    // default button itself.
    const std::pair<int, QMessageBox::StandardButton> kinds[] = {
        {Ok, QMessageBox::Ok},       {Cancel, QMessageBox::Cancel}, {Abort, QMessageBox::Abort}, {Retry, QMessageBox::Retry},
        {Ignore, QMessageBox::Ignore}, {Yes, QMessageBox::Yes},       {No, QMessageBox::No}};
    for (const auto& [answer, button] : kinds)
        if (answer == preselected && (sb & button)) box.setDefaultButton(button);
    switch (box.exec()) {
    case QMessageBox::Ok: return Ok;
    case QMessageBox::Yes: return Yes;
    case QMessageBox::No: return No;
    case QMessageBox::Retry: return Retry;
    case QMessageBox::Abort: return Abort;
    case QMessageBox::Ignore: return Ignore;
    // Cancel has no case of its own: it arrives here, with any result that is none of the buttons
    // above.
    default: return Cancel;
    }
}

std::optional<QString> QtDialogs::inputQuery(const QString& caption, const QString& prompt, const QString& value,
                                             bool password) {
    // `ok` tells an accepted empty text, returned as an empty string, from a cancelled box,
    // returned as nullopt.
    bool ok = false;
    const QString s = QInputDialog::getText(owner(), caption, prompt,
                                            password ? QLineEdit::Password : QLineEdit::Normal, value, &ok);
    if (!ok) return std::nullopt;
    return s;
}

namespace {

// Qt's file list writes sizes and dates in the system's format whatever language the program speaks: this view of
// it writes them in the program's language, as the rest of Qt's texts are.
class ProgramLanguageFiles : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    // Replaces only the display text of the size and date columns. Other roles and columns, and a
    // source that is not a QFileSystemModel, get the base class's answer.
    QVariant data(const QModelIndex& index, int role) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || (index.column() != kSize && index.column() != kDate))
            return QIdentityProxyModel::data(index, role);
        // The index belongs to this proxy; the file model's own functions need the matching index
        // of the source.
        const QModelIndex source = mapToSource(index);
        if (index.column() == kDate) return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
        // A folder has no size to format, so it keeps the text the file model gives.
        return files->isDir(source) ? QIdentityProxyModel::data(index, role)
                                    : QVariant(QLocale().formattedDataSize(files->size(source)));
    }

private:
    // Column numbers of QFileSystemModel, which lists name, size, type and date from 0.
    static constexpr int kSize = 1, kDate = 3;
};

// Returns an empty string when the user cancels; `selectedFilter` may be null and is written only
// after a file was accepted.
QString chooseFile(const QString& caption, const QString& folder, const QString& filter, QString* selectedFilter,
                   bool save) {
    QFileDialog box(owner(), caption, folder, filter);
    box.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving must allow a name that does not exist yet, opening must not.
    box.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    box.setProxyModel(new ProgramLanguageFiles(&box));
    // The size and date columns as wide as their texts, whatever width the box remembers from last time.
    if (auto* files = box.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        const QFontMetrics fm(files->font());
        // Samples for measuring, with about as many digits as such texts get: 999900 / 1024 gives
        // 976.46 in the size column, and the date has two digits in day, month, hour and minute.
        const QString widestSize = QLocale().formattedDataSize(999900);
        const QString widestDate = QLocale().toString(QDateTime(QDate(2000, 12, 28), QTime(23, 58)), QLocale::ShortFormat);
        // Indexed by column number, so the zeros for columns 0 and 2 are just fillers.
        const int sizes[] = {0, fm.horizontalAdvance(widestSize), 0, fm.horizontalAdvance(widestDate)};
        // Repeated at each folder entered. Widths are only raised: for a text 90 pixels wide, a
        // section of 80 becomes 114 and one of 200 stays. The lambda holds its own copy of
        // `sizes`.
        QObject::connect(&box, &QFileDialog::directoryEntered, files, [files, sizes] {
            for (int c : {1, 3})
                files->header()->resizeSection(c, qMax(files->header()->sectionSize(c), sizes[c] + 24));
        });
        for (int c : {1, 3}) files->header()->resizeSection(c, qMax(files->header()->sectionSize(c), sizes[c] + 24));
    }
    if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty()) return QString();
    if (selectedFilter) *selectedFilter = box.selectedNameFilter();
    return box.selectedFiles().constFirst();
}

}  // namespace

QString QtDialogs::openFileName(const QString& caption, const QString& folder, const QString& filter) {
    return chooseFile(caption, folder, filter, nullptr, false);
}

Dialogs::FileChoice QtDialogs::openFile(const QString& caption, const QString& folder, const QString& filter) {
    QString selected;
    FileChoice c;
    c.path = chooseFile(caption, folder, filter, &selected, false);
    if (c.path.isEmpty()) return c;
    // The index counts from 1: with "A (*.a);;B (*.b)" and the second filter chosen, indexOf gives
    // 1 and the result is 2. A filter not found gives -1, hence 0, which the next line turns into
    // the first filter.
    c.filterIndex = int(filter.split(QStringLiteral(";;")).indexOf(selected)) + 1;
    if (c.filterIndex == 0) c.filterIndex = 1;
    return c;
}

QString QtDialogs::saveFileName(const QString& caption, const QString& folder, const QString& filter) {
    return chooseFile(caption, folder, filter, nullptr, true);
}

bool QtDialogs::infoBox(const QString& caption, const QStringList& markedUpLines, const QString& checkText) {
    QMessageBox box(owner());
    box.setWindowTitle(caption);
    box.setTextFormat(Qt::RichText);
    box.setText(markedUpToHtml(markedUpLines));
    box.setIcon(QMessageBox::Information);
    auto* check = new QCheckBox(checkText, &box);
    box.setCheckBox(check);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    // The tick is returned however the box was closed, and is read while the box, which owns the
    // check box, still exists.
    return check->isChecked();
}

QString markedUpToHtml(const QStringList& lines) {
    static const char* const kMarks[] = {"[B]", "[]", "[RED]", "[BLACK]"};
    // Bold and colour are separate and outlive the line: after "[B][RED]Stop[]" the text is still
    // red but no longer bold, on the following lines too.
    bool bold = false;
    bool red = false;
    QString out;
    const auto style = [&] {
        return QStringLiteral("<span style=\"color:%1;font-weight:%2\">")
            .arg(red ? QStringLiteral("red") : QStringLiteral("black"), bold ? QStringLiteral("bold") : QStringLiteral("normal"));
    };
    for (const QString& line : lines) {
        out += style();
        qsizetype i = 0;
        while (i < line.size()) {
            QLatin1String mark;
            // At most one mark can match at a place, since none is the beginning of another, so
            // their order does not matter.
            for (const char* m : kMarks)
                if (QStringView(line).mid(i).startsWith(QLatin1String(m))) mark = QLatin1String(m);
            if (mark.isEmpty()) {
                // The search starts one past `i`, so a "[" that opens no mark is written as text
                // and the loop still advances: "a[x]" goes out as "a", then "[x]".
                const qsizetype next = line.indexOf(u'[', i + 1);
                const qsizetype end = next < 0 ? line.size() : next;
                out += line.mid(i, end - i).toHtmlEscaped();
                i = end;
                continue;
            }
            if (mark == QLatin1String("[B]")) bold = true;
            else if (mark == QLatin1String("[]")) bold = false;
            else red = mark == QLatin1String("[RED]");
            // A mark closes the running span and opens one in the new style, so spans never nest
            // and each line closes the one it has open.
            out += QStringLiteral("</span>") + style();
            i += mark.size();
        }
        out += QStringLiteral("</span><br>");
    }
    return out;
}

}  // namespace platform
