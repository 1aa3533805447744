// Map window tests run without a display, with a private cache folder, and talk only to fake
// services on 127.0.0.1.

#include "tests/common/TestSupport.h"

#include <QApplication>
#include <QLocale>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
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
