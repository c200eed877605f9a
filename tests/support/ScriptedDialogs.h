#pragma once

#include "platform/Dialogs.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <deque>
#include <functional>

namespace support {

// Dialogs for tests: answers come from a script, in order, and every box shown is recorded.
// With the script empty a message box answers with its default button (the first unless one is preselected), an input box is cancelled and a
// file choice is cancelled.
class ScriptedDialogs final : public platform::Dialogs {
public:
    struct Shown {
        enum Kind { Message, Input, OpenFile, SaveFile, Info } kind;
        QString caption;
        QString text;
        Buttons buttons = OkOnly;
        QString value;  // an input box's proposed text
        int preselected = 0;  // a message box's default button (0: the first)
    };

    void answer(int button) { m_answers.push_back({button, {}, false}); }
    void type(const QString& text) { m_answers.push_back({Ok, text, false}); }
    void cancel() { m_answers.push_back({Cancel, {}, true}); }
    // A file choice; `filterIndex` is the filter selected in the box (1 for the first).
    void chooseFile(const QString& path, int filterIndex = 1) { m_answers.push_back({filterIndex, path, false}); }
    // The answer to a notice with a "don't show again" box: whether the user ticked it.
    void tickInfoBox(bool ticked) { m_answers.push_back({ticked ? 1 : 0, {}, false}); }
    // Runs while the next box is shown (to check state behind a modal box, or to post events).
    void onNextBox(std::function<void()> f) { m_hooks.push_back(std::move(f)); }

    // A box asked for while `now` holds fails the test: the program shows none then (a run that nobody attends,
    // whose boxes its guard keeps from ever reaching these).
    void failWhen(std::function<bool()> now) { m_forbidden = std::move(now); }

    const QList<Shown>& shown() const { return m_shown; }
    QStringList texts() const;
    void clear() { m_shown.clear(); }

    // Unscripted, the preselected button answers (the user pressed Enter).
    int messageBox(const QString& text, const QString& caption, Buttons buttons, Icon icon, int preselected = 0) override;
    std::optional<QString> inputQuery(const QString& caption, const QString& prompt, const QString& value,
                                      bool password) override;
    QString openFileName(const QString& caption, const QString& folder, const QString& filter) override;
    FileChoice openFile(const QString& caption, const QString& folder, const QString& filter) override;
    QString saveFileName(const QString& caption, const QString& folder, const QString& filter) override;
    // Recorded with its lines joined by '\n' and the check box's text as the value; not ticked unless scripted.
    bool infoBox(const QString& caption, const QStringList& markedUpLines, const QString& checkText) override;

private:
    struct Scripted {
        int button;
        QString text;
        bool cancelled;
    };
    bool next(Scripted& s);
    void runHook();
    void record(const Shown& shown);
    std::deque<Scripted> m_answers;
    std::deque<std::function<void()>> m_hooks;
    QList<Shown> m_shown;
    std::function<bool()> m_forbidden;
};

}  // namespace support
