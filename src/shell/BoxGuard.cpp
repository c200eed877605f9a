/*
 * Bounds the text of each box, then either hands the call to the real dialogs or, when the run is
 * unattended, records the text and gives a fixed answer. Each override takes the same path: bound
 * what may be long, ask `unattended()`, then forward or call `leave`. `leave` writes to the event
 * log every time, while the set of notices already left and the held flag limit what goes on to
 * the notices file. The services must be set through `serve` before a box can be withheld.
 */
#include "shell/BoxGuard.h"

#include "shell/Notices.h"
#include "shell/Services.h"

#include <QtCore/QTextBoundaryFinder>

namespace shell {

namespace {

// The default stands for Ok alone, since `unattendedAnswer` gives no other value than Ok, Cancel,
// No and Abort.
QString answerName(int answer) {
    switch (answer) {
    case platform::Dialogs::Cancel: return QStringLiteral("Annulla");
    case platform::Dialogs::No: return QStringLiteral("No");
    case platform::Dialogs::Abort: return QStringLiteral("Interrompi");
    default: return QStringLiteral("OK");
    }
}

// The last line of a text that was cut.
QString cutLine() { return QStringLiteral("(... testo troppo lungo, non mostrato per intero)"); }

}  // namespace

// The character bound sets the end first, and the line bound can only bring it nearer. With
// `lines` 2, "a\nb\nc" has its second line end at index 3, so "a\nb" is kept and the cut line
// follows as a third line. The result can thus exceed both bounds by that last line.
QString boundedText(const QString& text, qsizetype lines, qsizetype characters) {
    qsizetype end = qMin(text.size(), characters);
    qsizetype at = -1;
    for (qsizetype n = 0; n < lines; ++n) {
        at = text.indexOf(QLatin1Char('\n'), at + 1);
        if (at < 0 || at >= end) break;
        if (n + 1 == lines) end = at;
    }
    if (end >= text.size()) return text;
    // The cut falls between whole characters: never between the two halves of one outside the basic plane, nor
    // between a letter and the marks written on it.
    QTextBoundaryFinder whole(QTextBoundaryFinder::Grapheme, text);
    whole.setPosition(end);
    // `toPreviousBoundary` gives -1 when there is no earlier boundary, hence the floor of 0.
    if (!whole.isAtBoundary()) end = qMax<qsizetype>(whole.toPreviousBoundary(), 0);
    return text.left(end) + QLatin1Char('\n') + cutLine();
}

// False until `serve` is called, which is also what lets `leave` use `m_services` without a check.
bool BoxGuard::unattended() const { return m_services && unattendedRun(*m_services); }

int BoxGuard::unattendedAnswer(Buttons buttons) {
    switch (buttons) {
    case OkOnly: return Ok;
    case YesNo: return No;
    case AbortRetryIgnore:
    case YesAbort: return Abort;
    case OkCancel:
    case YesNoCancel:
    case RetryCancel: return Cancel;
    }
    // Reached only by a value outside the enumerators; the switch has no default, so compilers can
    // warn when a new button set is not handled.
    return Cancel;
}

void BoxGuard::leave(const QString& caption, const QString& text, const QString& answer) {
    // Caption and text are joined only when both say something different; the file choices, for
    // example, pass no text and leave their caption alone.
    QString notice = caption.isEmpty() || caption == text ? text
                     : text.isEmpty()                     ? caption
                                                          : caption + QStringLiteral(":\n") + text;
    if (!answer.isEmpty()) notice += QStringLiteral("\n(Nessuno al programma: risposta ") + answer + QLatin1Char(')');
    // Logged before the duplicate check, so the log shows how often a box was met even though its
    // notice is left once.
    m_services->log.logEvent(EventLog::Errors, QStringLiteral("Avviso al prossimo avvio: ") + notice);
    // A box met again (a notice per record, say) is one notice.
    if (m_left.contains(notice)) return;
    m_left.insert(notice);
    // A notices file another account held past the limit once is not waited on again in this run.
    if (m_noticesHeld) {
        m_services->log.logEvent(EventLog::Errors, QStringLiteral("Avviso non lasciato per il prossimo avvio: ") +
                                                       QLatin1String(kLeftNoticesFile) + QStringLiteral(" bloccato"));
        return;
    }
    // Only a busy file stops later notices; after another failure the next new notice is still
    // tried.
    m_noticesHeld = leaveNotice(*m_services, notice).fault() == platform::Fault::Busy;
}

int BoxGuard::messageBox(const QString& whole, const QString& caption, Buttons buttons, Icon icon, int preselected) {
    const QString text = boundedText(whole, kBoxLines, kBoxCharacters);
    if (!unattended()) return m_shown.messageBox(text, caption, buttons, icon, preselected);
    const int answer = unattendedAnswer(buttons);
    // A plain OK box asks nothing, so its notice names no answer.
    leave(caption, text, buttons == OkOnly ? QString() : answerName(answer));
    return answer;
}

std::optional<QString> BoxGuard::inputQuery(const QString& caption, const QString& whole, const QString& value,
                                            bool password) {
    const QString prompt = boundedText(whole, kBoxLines, kBoxCharacters);
    if (!unattended()) return m_shown.inputQuery(caption, prompt, value, password);
    leave(caption, prompt, answerName(Cancel));
    return std::nullopt;
}

QString BoxGuard::openFileName(const QString& caption, const QString& folder, const QString& filter) {
    if (!unattended()) return m_shown.openFileName(caption, folder, filter);
    leave(caption, QString(), answerName(Cancel));
    return {};
}

platform::Dialogs::FileChoice BoxGuard::openFile(const QString& caption, const QString& folder, const QString& filter) {
    if (!unattended()) return m_shown.openFile(caption, folder, filter);
    leave(caption, QString(), answerName(Cancel));
    return {};
}

QString BoxGuard::saveFileName(const QString& caption, const QString& folder, const QString& filter) {
    if (!unattended()) return m_shown.saveFileName(caption, folder, filter);
    leave(caption, QString(), answerName(Cancel));
    return {};
}

bool BoxGuard::infoBox(const QString& caption, const QStringList& markedUpLines, const QString& checkText) {
    // Within the same bounds as a message box's text; as given when it fits.
    const QString whole = markedUpLines.join(QLatin1Char('\n'));
    const QString bounded = boundedText(whole, kBoxLines, kBoxCharacters);
    // A list that fits is passed on untouched, because splitting the joined text would divide an
    // entry that contains a line end of its own.
    const QStringList lines = bounded.size() == whole.size() ? markedUpLines : bounded.split(QLatin1Char('\n'));
    if (!unattended()) return m_shown.infoBox(caption, lines, checkText);
    leave(caption, lines.join(QLatin1Char('\n')));
    return false;
}

}  // namespace shell
