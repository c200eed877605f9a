// The main of every test executable: an offscreen application, so forms can be created and clicked
// headless, and the C numeric locale, as the program sets it.
#include "platform/System.h"

#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(name);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    platform::fixNumericLocale();
    return RUN_ALL_TESTS();
}
