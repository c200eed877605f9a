#pragma once

#include "platform/Dialogs.h"

namespace platform {

// Dialogs shown with Qt's standard boxes.
class QtDialogs final : public Dialogs {
public:
    int messageBox(const QString& text, const QString& caption, Buttons buttons, Icon icon, int preselected = 0) override;
    std::optional<QString> inputQuery(const QString& caption, const QString& prompt, const QString& value,
                                      bool password) override;
    QString openFileName(const QString& caption, const QString& folder, const QString& filter) override;
    FileChoice openFile(const QString& caption, const QString& folder, const QString& filter) override;
    QString saveFileName(const QString& caption, const QString& folder, const QString& filter) override;
    bool infoBox(const QString& caption, const QStringList& markedUpLines, const QString& checkText) override;
};

// The marked-up lines of a notice as rich text: "[B]" bold, "[]" plain, "[RED]" and "[BLACK]" colours, each
// holding until the next mark; everything else is shown as written.
QString markedUpToHtml(const QStringList& lines);

}  // namespace platform
