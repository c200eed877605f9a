#pragma once

// The program's other windows as far as the entry needs them: each exists with its class, instance name and the
// captions it takes from the message table when it is constructed. The subsystems that own them fill in their
// controls and behaviour.

#include "app/CaptionTable.h"

#include <QtWidgets/QDialog>

#include <span>

namespace app {
class AppContext;

// A window built from its design: instance name, design caption and the captions it takes from the message table.
class DesignedWindow : public QDialog {
    Q_OBJECT
public:
    DesignedWindow(AppContext& ctx, const char* instance, const QString& designCaption, QWidget* parent);

protected:
    // Design texts first, then the table's texts; a failing row keeps the rest as designed.
    void takeCaptions(std::span<const CaptionRow> rows);
    AppContext& m_ctx;
};
}  // namespace app




class TFormInternet : public app::DesignedWindow {
    Q_OBJECT
public:
    explicit TFormInternet(app::AppContext& ctx, QWidget* parent = nullptr);
};

// Never shown: it holds the probe-level history lookup.
class TFormVireoCSV : public app::DesignedWindow {
    Q_OBJECT
public:
    explicit TFormVireoCSV(app::AppContext& ctx, QWidget* parent = nullptr);
};

// Never shown: at the program's end it writes the antenna positions found in this run back to their file.
class TFormGrigliaCisterne : public app::DesignedWindow {
    Q_OBJECT
public:
    explicit TFormGrigliaCisterne(app::AppContext& ctx, QWidget* parent = nullptr);
    ~TFormGrigliaCisterne() override;
    void FormDestroy();
};



// The windows with behaviour of their own.
#include "app/windows/SmallDialogs.h"
#include "app/windows/TAboutBox.h"
#include "app/windows/TFormConnessioni.h"
