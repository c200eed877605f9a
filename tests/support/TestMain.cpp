// The main of every test executable: an offscreen application on a 1366x768 screen, so forms can be created,
// laid out and clicked headless, and the C numeric locale, as the program sets it.
#include "platform/FieldText.h"
#include "platform/System.h"

#include "WindowLayout.h"

#include <QtWidgets/QApplication>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    support::useLaptopScreen();
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(name);
    // The account's secret (the seal of its change journals) in a folder of this test run, not in the home folder.
    QTemporaryDir dataHome;
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    platform::fixNumericLocale();
    platform::keepFieldsOnOneLine();
    return RUN_ALL_TESTS();
}
