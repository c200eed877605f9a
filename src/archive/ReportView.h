#pragma once

#include "archive/ReportState.h"

#include <QtCore/QMetaObject>

#include <functional>

namespace archive {

// The report window as the other windows reach it. The composition root hands this out, so a window that fills
// a report or follows its caret never depends on the report window itself.
class ReportView {
public:
    virtual ~ReportView() = default;

    virtual ReportState& state() = 0;
    // The line under the caret, or -1; and moving the caret there (selecting the line).
    virtual int currentLine() const = 0;
    virtual void selectLine(int k) = 0;
    virtual void setWizardEnabled(bool on) = 0;
    // Brings the window up, and whether it is up.
    virtual void showReport() = 0;
    virtual bool isShown() const = 0;
    // Calls `then` each time the window is hidden (not minimised), until the connection is broken.
    virtual QMetaObject::Connection whenHidden(std::function<void()> then) = 0;
};

}  // namespace archive
