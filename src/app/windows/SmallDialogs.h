#pragma once

#include "app/windows/Windows.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QTextEdit;

namespace platform {
class Timer;
}

// The desk reader's help text, read-only, with a print button. Hiding the window empties it.
class TFormVirdeskHelp : public app::DesignedWindow {
    Q_OBJECT
public:
    explicit TFormVirdeskHelp(app::AppContext& ctx, QWidget* parent = nullptr);
    // The most the help file (virdesk.rtf) holds: a few pages of rich text, a picture or two.
    static constexpr qint64 kLargestHelpFile = 4 << 20;

    // The main window's help button: shows the window, empties it and loads the rich-text file into it.
    void showHelpFile(const QString& path);
    // Prints the text as one job, when it has at least two lines.
    void speedButton1Click();
    QString helpText() const;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    QTextEdit* m_text;
};

// The plain text of a rich-text document: paragraphs as lines, control words and hidden groups dropped.
QString rtfToPlainText(const QByteArray& rtf);

// Shown while a signed online request waits; its bar runs round about once a second.
class TAboutBoxInternetConnect : public app::DesignedWindow {
    Q_OBJECT
public:
    explicit TAboutBoxInternetConnect(app::AppContext& ctx, QWidget* parent = nullptr);
    void timerProgressTimer();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QProgressBar* m_bar;
    platform::Timer* m_timer;
};

// The calibration table as one SMS line, ready to be copied.
class TFormSMS : public app::DesignedWindow {
    Q_OBJECT
public:
    explicit TFormSMS(app::AppContext& ctx, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPlainTextEdit* m_memo;
};

// The about box of the alert service: the customer code and the service manual.
class TAboutPyrvox : public app::DesignedWindow {
    Q_OBJECT
public:
    explicit TAboutPyrvox(app::AppContext& ctx, QWidget* parent = nullptr);
    void image1Click();  // the help button BitBtn1: opens the manual

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* m_code;
};
