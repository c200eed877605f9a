// The main of the logic tests: no widgets can be made here; a GUI application without a window serves the
// painting and printing code, and the C numeric locale is set as the program sets it.
#include "platform/System.h"

#include <QtGui/QGuiApplication>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(name);
    // The account's secret (the seal of its change journals) in a folder of this test run, not in the home folder.
    QTemporaryDir dataHome;
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    platform::fixNumericLocale();
    return RUN_ALL_TESTS();
}
