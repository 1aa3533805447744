// The main of every window test: no display (one screen of VELOMET_TEST_SCREEN_WIDTH x
// VELOMET_TEST_SCREEN_HEIGHT at VELOMET_TEST_SCREEN_DPI, by default a desktop's 1920 x 1080 at 96
// dpi; with VELOMET_TEST_SCREEN_UNSCALED its fonts follow that dpi at one device pixel per pixel, as
// with high-DPI scaling off), a fixed time zone and number
// format, a private cache folder, and no proxy from the environment between the programs and the
// local fake services.

#include "tests/common/TestSupport.h"

#include <QApplication>
#include <QLocale>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#ifndef VELOMET_TEST_SCREEN_WIDTH
#define VELOMET_TEST_SCREEN_WIDTH 1920
#endif
#ifndef VELOMET_TEST_SCREEN_HEIGHT
#define VELOMET_TEST_SCREEN_HEIGHT 1080
#endif
#ifndef VELOMET_TEST_SCREEN_DPI
#define VELOMET_TEST_SCREEN_DPI 96
#endif

int main(int argc, char** argv)
{
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        ::unsetenv(name);
    testsupport::TempDir cache;
    ::setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
    const std::filesystem::path screens = cache / "offscreen.json";
    testsupport::writeFile(screens, "{\"screens\": [{\"name\": \"test\", \"x\": 0, \"y\": 0, \"width\": " +
                                        std::to_string(VELOMET_TEST_SCREEN_WIDTH) + ", \"height\": " +
                                        std::to_string(VELOMET_TEST_SCREEN_HEIGHT) +
                                        ", \"logicalDpi\": " + std::to_string(VELOMET_TEST_SCREEN_DPI) +
                                        ", \"logicalBaseDpi\": 96, \"dpr\": 1}]}\n");
    ::setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screens.string()).c_str(), 1);
#ifdef VELOMET_TEST_SCREEN_UNSCALED
    ::setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
#endif
    int result = 0;
    {
        QApplication app(argc, argv);
        QLocale::setDefault(QLocale::c());
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
