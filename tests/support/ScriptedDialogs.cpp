/*
 * Answers the program's dialog calls from a queue that the test fills beforehand. Each call first
 * records what it was asked to show, then runs one queued hook, then takes one queued answer, so a
 * hook finds its own box already recorded and can still queue the answer to it. One queue serves
 * every kind of box, so answers must be scripted in the order in which the boxes come.
 */
#include "ScriptedDialogs.h"

#include <gtest/gtest.h>

namespace support {

QStringList ScriptedDialogs::texts() const {
    QStringList out;
    for (const auto& s : m_shown) out.append(s.text);
    return out;
}

// On an empty script `s` stays untouched and its button holds no value, so callers test the result
// before they read a field.
bool ScriptedDialogs::next(Scripted& s) {
    if (m_answers.empty()) return false;
    s = m_answers.front();
    m_answers.pop_front();
    return true;
}

void ScriptedDialogs::record(const Shown& shown) {
    // A forbidden box adds a test failure but does not stop the call: it is still recorded and
    // answered.
    if (m_forbidden && m_forbidden())
        ADD_FAILURE() << "a box in a run that nobody attends: " << shown.caption.toStdString() << " / "
                      << shown.text.toStdString();
    m_shown.append(shown);
}

void ScriptedDialogs::runHook() {
    if (m_hooks.empty()) return;
    // The hook leaves the queue before it runs, so a box opened from inside it takes the next hook
    // and not this one again.
    auto f = std::move(m_hooks.front());
    m_hooks.pop_front();
    f();
}

int ScriptedDialogs::messageBox(const QString& text, const QString& caption, Buttons buttons, Icon, int preselected) {
    record({Shown::Message, caption, text, buttons, QString(), preselected});
    runHook();
    Scripted s;
    if (next(s)) return s.button;
    // A scripted answer has gone first; without one, a preselected No in a YesNo box gives No, and
    // 0 gives Yes.
    if (preselected != 0) return preselected;
    switch (buttons) {
    case YesNo:
    case YesNoCancel: return Yes;
    case RetryCancel: return Retry;
    case AbortRetryIgnore: return Abort;
    case YesAbort: return Yes;
    default: return Ok;
    }
}

std::optional<QString> ScriptedDialogs::inputQuery(const QString& caption, const QString& prompt, const QString& value,
                                                   bool) {
    record({Shown::Input, caption, prompt, OkOnly, value, 0});
    runHook();
    Scripted s;
    // A cancelled box gives no value, while typing an empty text gives an empty string.
    if (!next(s) || s.cancelled) return std::nullopt;
    return s.text;
}

QString ScriptedDialogs::openFileName(const QString& caption, const QString&, const QString& filter) {
    record({Shown::OpenFile, caption, filter, OkOnly, QString(), 0});
    runHook();
    Scripted s;
    if (!next(s) || s.cancelled) return {};
    return s.text;
}

platform::Dialogs::FileChoice ScriptedDialogs::openFile(const QString& caption, const QString&, const QString& filter) {
    record({Shown::OpenFile, caption, filter, OkOnly, QString(), 0});
    runHook();
    Scripted s;
    if (!next(s) || s.cancelled) return {};
    // For a file choice the button field carries the filter index: chooseFile(path, 2) comes back
    // as {path, 2}.
    return {s.text, s.button};
}

QString ScriptedDialogs::saveFileName(const QString& caption, const QString&, const QString& filter) {
    record({Shown::SaveFile, caption, filter, OkOnly, QString(), 0});
    runHook();
    Scripted s;
    if (!next(s) || s.cancelled) return {};
    return s.text;
}

bool ScriptedDialogs::infoBox(const QString& caption, const QStringList& markedUpLines, const QString& checkText) {
    record({Shown::Info, caption, markedUpLines.join(u'\n'), OkOnly, checkText, 0});
    runHook();
    Scripted s;
    return next(s) && s.button == 1;
}

}  // namespace support
