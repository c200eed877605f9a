#pragma once

#include "platform/Clock.h"
#include "tanks/TankRegisterContext.h"

#include <QtWidgets/QDialog>

class QCheckBox;
class QLabel;
class QTextEdit;

// The notice box that the register window shows to Italian users when it opens: what the register is for and a
// link to its documentation, with a check box that stops the notice for good.
class TFormInfo : public QDialog {
    Q_OBJECT
public:
    explicit TFormInfo(tanks::TankRegisterContext ctx, QWidget* parent = nullptr);

    // Fills the register notice (notice 1) and shows the window without waiting for it.
    void showRegisterNotice();

    void CheckBox1Click();
    void acURLLabelInfoClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void blink();

    tanks::TankRegisterContext m_ctx;
    QTextEdit* m_text = nullptr;
    QLabel* m_link = nullptr;
    QLabel* m_number = nullptr;
    QCheckBox* m_check = nullptr;
    platform::Timer m_blink;
};
