#include "app/TFormComPort.h"

TFormComPort::TFormComPort(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("FormComPort"));
    setWindowTitle(QStringLiteral("WinVirFree"));
    resize(800, 600);
}
