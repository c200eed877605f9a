/*
 * Shows a tank's calibration file as lines of text and lets the user replace or delete it. The
 * file is loaded first; if that fails, the user may pick a source, which is converted into the
 * tank's file and loaded again. A loaded table is then listed, and the keep and delete questions
 * follow where they apply. The growing memo is handed to the show callback at each stage and
 * returned on every path.
 */
#include "tanks/TankCalibrationFile.h"

#include "tanks/LevelTable.h"
#include "tanks/TableImport.h"

#include <QtCore/QFile>

namespace tanks {
namespace {
constexpr int kNotFound = 96, kTitle = 563, kColumns = 564, kBadFormat = 565, kNoTable = 566, kLoadQuestion = 567,
              kLoadCaption = 568, kBadLine = 569, kKeepQuestion = 570, kKeepCaption = 571, kDeleteQuestion = 572,
              kDeleteCaption = 573, kDeleted = 574, kNotSaved = 597;
}  // namespace

int TankCalibrationFile::ask(int textNo, int captionNo) const {
    return m_services.dialogs.messageBox(text(textNo), text(captionNo), platform::Dialogs::OkCancel,
                                         platform::Dialogs::Question);
}

QStringList TankCalibrationFile::run(int tank, const std::function<void(const QStringList&)>& show) {
    const QString dashes(41, QLatin1Char('-'));
    QStringList memo{dashes, text(kTitle) + QString::number(tank), dashes, text(kColumns)};
    // Captures memo by reference, so it shows the current lines even after memo is replaced below;
    // an empty callback is allowed.
    const auto shown = [&] {
        if (show) show(memo);
    };
    shown();
    platform::Dialogs& dialogs = m_services.dialogs;
    const QString name = tableFiles::calibrationFileName(tank);
    const QString path = m_services.folder.find(name);

    CalibrationTable table;
    const LevelTable::LoadResult first = table.load(path);
    LevelTable::Load loaded = first.outcome;
    // Decides whether the keep and delete questions are asked: yes for a file that loaded at once,
    // no after an import, unless bad lines were left out of it.
    bool keepQuestion = true;
    if (loaded != LevelTable::Load::Loaded) {
        // A table the disk could not read is told as such, not as a table in the wrong format.
        dialogs.showMessage(!first.message.isEmpty() ? first.message
                                                     : text(loaded == LevelTable::Load::Bad ? kBadFormat : kNoTable));
        if (ask(kLoadQuestion, kLoadCaption) != platform::Dialogs::Ok) return memo;
        keepQuestion = false;
        const QString picked = dialogs.openFileName(QString(), m_services.folder.root(),
                                                    QStringLiteral("All file (*.*);;Text File (*.txt)"));
        // A cancelled box falls through: nothing is loaded and keepQuestion is false, so the memo
        // is returned with its heading alone.
        if (!picked.isEmpty()) {
            // The conversion writes straight onto the tank's file, and a source that is missing or
            // unreadable leaves that file as it was.
            const auto converted = tableImport::convertFile(picked, path, tableImport::OnBadLine::Drop);
            if (converted.kind == tableImport::Outcome::SourceMissing) {
                dialogs.showMessage(picked + text(kNotFound));
                return memo;
            }
            if (converted.kind == tableImport::Outcome::ReadFailed) {
                dialogs.showMessage(converted.unread);
                return memo;
            }
            // Starts the memo afresh, so the heading gives way to the name of the source.
            memo = QStringList{text(kLoadCaption) + picked};
            shown();
            // A few boxes and a count: a source of bad lines asks no click for each.
            for (const QString& bad : converted.badLines) dialogs.showMessage(text(kBadLine) + bad);
            if (converted.moreBadLines > 0)
                dialogs.showMessage(text(kBadLine) + QStringLiteral(" altre %1 righe, tolte").arg(converted.moreBadLines));
            // The new table lacks the dropped lines, so the user is asked whether to keep it.
            if (!converted.badLines.isEmpty()) keepQuestion = true;
            if (converted.kind == tableImport::Outcome::TargetFailed) {
                dialogs.showMessage(text(kNotSaved) + QLatin1Char('\n') + converted.notWritten);
                return memo;
            }
            // Reads back the file just written, so the listing shows what a later load will find.
            loaded = table.load(m_services.folder.find(name)).outcome;
            if (loaded != LevelTable::Load::Loaded) dialogs.showMessage(text(kBadFormat));
        }
    }
    if (loaded == LevelTable::Load::Loaded) {
        // Lists from level 0 and stops before the first value that reaches the end marker, or at
        // the deepest level; level 7 with 250 litres gives "007,00250".
        for (int level = 0; level < CalibrationTable::kDeepest && table.at(level) < table.endMarker(); ++level)
            memo.append(QString::asprintf("%03d,%05d", level, table.at(level)));
        shown();
    }
    if (!keepQuestion) return memo;
    // Deleting takes two answers: Cancel here, then OK to the delete question. Every other
    // combination keeps the file.
    if (ask(kKeepQuestion, kKeepCaption) == platform::Dialogs::Ok) return memo;
    if (ask(kDeleteQuestion, kDeleteCaption) != platform::Dialogs::Ok) return memo;
    // A failed removal is logged as well as shown, and the memo then gets no deletion line.
    if (QFile file(m_services.folder.find(name)); !file.remove()) {
        const QString why = name + QStringLiteral(": non cancellato (") + file.errorString() + QLatin1Char(')');
        m_services.log.logEvent(shell::EventLog::Errors, why);
        dialogs.showMessage(why);
        return memo;
    }
    dialogs.showMessage(text(kDeleted));
    // Added after the last call of the callback, so this line reaches the caller only in the
    // returned memo.
    memo.append(text(kDeleted));
    return memo;
}

}  // namespace tanks
