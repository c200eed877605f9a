#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace platform {

// Every message box, input box and file choice of the program. Logic never calls a Qt dialog directly:
// the real implementation shows Qt dialogs, the test one answers from a script and records every text.
class Dialogs {
public:
    // Answers carry the values of the original platform's message-box results.
    enum Answer { Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };
    enum Buttons { OkOnly, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore, YesAbort };
    enum Icon { NoIcon, Information, Warning, Critical, Question };

    virtual ~Dialogs() = default;

    // `preselected`: the answer whose button is the default one (Enter, the focus); 0 for the first button.
    virtual int messageBox(const QString& text, const QString& caption, Buttons buttons, Icon icon,
                           int preselected = 0) = 0;
    // The text typed, or nothing when cancelled.
    virtual std::optional<QString> inputQuery(const QString& caption, const QString& prompt, const QString& value,
                                              bool password = false) = 0;
    // An empty text when cancelled.
    virtual QString openFileName(const QString& caption, const QString& folder, const QString& filter) = 0;
    // A file choice that also tells which of the ";;"-separated filters was selected (1 for the first; 0 when
    // the choice was cancelled). Callers that let the filter choose what to do use this one.
    struct FileChoice {
        QString path;
        int filterIndex = 0;
    };
    virtual FileChoice openFile(const QString& caption, const QString& folder, const QString& filter) {
        FileChoice c{openFileName(caption, folder, filter), 1};
        if (c.path.isEmpty()) c.filterIndex = 0;
        return c;
    }
    virtual QString saveFileName(const QString& caption, const QString& folder, const QString& filter) = 0;

    // A notice with a check box that asks not to show it again: true when the user ticked the box. The text's
    // lines may carry the marks "[B]" (bold), "[]" (plain), "[RED]" and "[BLACK]" that change the style of what
    // follows them.
    // Boxes without a check box show the lines as they stand and report it unticked.
    virtual bool infoBox(const QString& caption, const QStringList& markedUpLines, const QString& checkText) {
        (void)checkText;
        messageBox(markedUpLines.join(QLatin1Char('\n')), caption, OkOnly, Information);
        return false;
    }

    // The plain box with one button of the original's ShowMessage.
    void showMessage(const QString& text) { messageBox(text, QString(), OkOnly, NoIcon); }
    // The input box: the typed text, or `value` when cancelled.
    QString inputBox(const QString& caption, const QString& prompt, const QString& value) {
        auto r = inputQuery(caption, prompt, value);
        return r ? *r : value;
    }
};

}  // namespace platform
