#pragma once

#include "platform/Dialogs.h"

#include <QtCore/QSet>
#include <QtCore/QString>

namespace shell {

struct Services;

// `text` within `lines` lines and `characters` characters: the part beyond is cut, and a last line says so.
QString boundedText(const QString& text, qsizetype lines, qsizetype characters);

// The one way to the boxes of a program: the services lend this, never the boxes behind it, so no caller can show
// a box past it. With a user at the window every box shows as asked. In a run that nobody attends (`unattendedRun`)
// none shows, since none would ever be closed: its text goes to the event log and, once a run, to the notices file
// that the next start with a user shows; a question takes the answer that goes no further (Cancel, No, Abort), an
// input or a file choice is cancelled, and the run goes on as after that answer.
//
// Every text it passes on or leaves is bounded first (`boundedText`): a box's text may carry what another account
// of the group planted (a name in a journal, a file's lines), and a box of a million lines would hold the start.
class BoxGuard final : public platform::Dialogs {
public:
    explicit BoxGuard(platform::Dialogs& shown) : m_shown(shown) {}

    // The program whose argument tells whether a user attends, and whose log and folder take what is not shown.
    // Until then every box shows.
    void serve(const Services& services) { m_services = &services; }

    int messageBox(const QString& text, const QString& caption, Buttons buttons, Icon icon,
                   int preselected = 0) override;
    std::optional<QString> inputQuery(const QString& caption, const QString& prompt, const QString& value,
                                      bool password = false) override;
    QString openFileName(const QString& caption, const QString& folder, const QString& filter) override;
    FileChoice openFile(const QString& caption, const QString& folder, const QString& filter) override;
    QString saveFileName(const QString& caption, const QString& folder, const QString& filter) override;
    bool infoBox(const QString& caption, const QStringList& markedUpLines, const QString& checkText) override;

    // The answer a question of `buttons` takes when nobody attends the run.
    static int unattendedAnswer(Buttons buttons);

    // The bounds of a box's text.
    static constexpr qsizetype kBoxLines = 2000;
    static constexpr qsizetype kBoxCharacters = 20 * 1024;

private:
    bool unattended() const;
    // The box's text logged and left as a notice (once a run for the same text); `answer` names a question's answer.
    void leave(const QString& caption, const QString& text, const QString& answer = {});

    platform::Dialogs& m_shown;
    const Services* m_services = nullptr;
    QSet<QString> m_left;
    bool m_noticesHeld = false;
};

}  // namespace shell
