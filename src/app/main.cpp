#include "app/TFormComPort.h"
#include "platform/System.h"

#include <QtWidgets/QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("WinVirFree"));
    // Qt takes the C locale from the environment; numbers in our files never follow it.
    platform::fixNumericLocale();
    platform::EndRequest end;
    TFormComPort main;
    main.show();
    return end.exec();
}
