#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

#include <utility>

namespace reports {

// The pass viewer as the record editor reaches it: the composition root hands this out, so the record editor
// never depends on the viewer's window.
class PassView {
public:
    virtual ~PassView() = default;

    // Sets the named fields' texts and shows the viewer without taking the focus.
    virtual void showFields(const QList<std::pair<QString, QString>>& fields) = 0;
    // Shows the viewer with its fields as they are, or hides it.
    virtual void showPass() = 0;
    virtual void hidePass() = 0;
};

}  // namespace reports
