// The main of every window test: no display, a fixed time zone and number format, a private cache
// folder, and no proxy from the environment between the programs and the local fake services.

#include "tests/common/TestSupport.h"

#include <QApplication>
#include <QLocale>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        ::unsetenv(name);
    testsupport::TempDir cache;
    ::setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
    int result = 0;
    {
        QApplication app(argc, argv);
        QLocale::setDefault(QLocale::c());
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
