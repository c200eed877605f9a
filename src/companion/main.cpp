#include "companion/CompanionProgram.h"
#include "platform/FieldText.h"
#include "platform/System.h"
#include "shell/ProgramPlatform.h"

#include <QtWidgets/QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // Qt takes the C locale from the environment; numbers in our files never follow it.
    platform::fixNumericLocale();
    platform::keepFieldsOnOneLine();
    shell::ProgramPlatform objects(QApplication::arguments(), true);
    shell::useProgramLanguage(objects.services.folder, QStringLiteral("linguadefvol.txt"));
    return companion::runCompanion(objects.services, QApplication::arguments());
}
