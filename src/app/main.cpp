#include "app/AppContext.h"
#include "shell/ProgramPlatform.h"
#include "app/SingleInstanceGuard.h"
#include "platform/FieldText.h"
#include "platform/System.h"

#include <QtWidgets/QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(app::AppContext::kApplicationTitle));
    // Qt takes the C locale from the environment; numbers in our files never follow it.
    platform::fixNumericLocale();
    platform::keepFieldsOnOneLine();
    shell::ProgramPlatform objects(QApplication::arguments());
    return app::runProgram(objects.services);
}
