#pragma once

#include "app/windows/Windows.h"

class QLabel;
class QLineEdit;

// The program's information window: version title, copyright, the edition's logo area, the maker's address, the
// latest set-up program and remote help. It also carries the start-up lock: while vireo.sec locks the main window,
// only the right password typed here lets the program go on; closing the box ends the program.
class TAboutBox : public app::DesignedWindow {
    Q_OBJECT
public:
    explicit TAboutBox(app::AppContext& ctx, QWidget* parent = nullptr);

    // The creation handler: texts, logo area and the arming of the lock.
    void formCreate();
    bool locked() const;

    void button1Click();  // remote help
    void button2Click();  // latest set-up program
    // The hidden door to the device terminal; refused while the lock is engaged.
    void image1DblClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void maskEditPasswordChange(const QString& text);
    QWidget* mainWindow() const;

    QString m_startLockText;
    QLabel* m_image1 = nullptr;
    QLineEdit* m_password = nullptr;
    QLabel* m_passwordLabel = nullptr;
};
