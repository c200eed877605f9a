#include "platform/QtDialogs.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QMessageBox>

namespace platform {

int QtDialogs::messageBox(const QString& text, const QString& caption, Buttons buttons, Icon icon) {
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(caption.isEmpty() ? QCoreApplication::applicationName() : caption);
    box.setText(text);
    switch (icon) {
    case Information: box.setIcon(QMessageBox::Information); break;
    case Warning: box.setIcon(QMessageBox::Warning); break;
    case Critical: box.setIcon(QMessageBox::Critical); break;
    case Question: box.setIcon(QMessageBox::Question); break;
    case NoIcon: break;
    }
    QMessageBox::StandardButtons sb;
    switch (buttons) {
    case OkOnly: sb = QMessageBox::Ok; break;
    case OkCancel: sb = QMessageBox::Ok | QMessageBox::Cancel; break;
    case YesNo: sb = QMessageBox::Yes | QMessageBox::No; break;
    case YesNoCancel: sb = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    case RetryCancel: sb = QMessageBox::Retry | QMessageBox::Cancel; break;
    case AbortRetryIgnore: sb = QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore; break;
    }
    box.setStandardButtons(sb);
    switch (box.exec()) {
    case QMessageBox::Ok: return Ok;
    case QMessageBox::Yes: return Yes;
    case QMessageBox::No: return No;
    case QMessageBox::Retry: return Retry;
    case QMessageBox::Abort: return Abort;
    case QMessageBox::Ignore: return Ignore;
    default: return Cancel;
    }
}

std::optional<QString> QtDialogs::inputQuery(const QString& caption, const QString& prompt, const QString& value,
                                             bool password) {
    bool ok = false;
    const QString s = QInputDialog::getText(QApplication::activeWindow(), caption, prompt,
                                            password ? QLineEdit::Password : QLineEdit::Normal, value, &ok);
    if (!ok) return std::nullopt;
    return s;
}

QString QtDialogs::openFileName(const QString& caption, const QString& folder, const QString& filter) {
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), caption, folder, filter);
}

Dialogs::FileChoice QtDialogs::openFile(const QString& caption, const QString& folder, const QString& filter) {
    QString selected;
    FileChoice c;
    c.path = QFileDialog::getOpenFileName(QApplication::activeWindow(), caption, folder, filter, &selected);
    if (c.path.isEmpty()) return c;
    c.filterIndex = int(filter.split(QStringLiteral(";;")).indexOf(selected)) + 1;
    if (c.filterIndex == 0) c.filterIndex = 1;
    return c;
}

QString QtDialogs::saveFileName(const QString& caption, const QString& folder, const QString& filter) {
    return QFileDialog::getSaveFileName(QApplication::activeWindow(), caption, folder, filter);
}

}  // namespace platform
