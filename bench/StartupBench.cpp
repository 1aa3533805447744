// Start-up of the workstation (settings module, database module, main window) until the window is
// shown, with no sign and with 200 active signs, each of which costs one reverse-geocoding request
// to a loopback service that answers at once, and again on the same data, where every address is the
// one already stored. The run without signs is the baseline; the ratios show what building the markers
// costs.

#include "workstation/store/Database.h"
#include "workstation/store/MainData.h"
#include "workstation/store/RadarData.h"
#include "workstation/ui/MainWindow.h"
#include "widgets/MessageBoxes.h"

#include "BenchSupport.h"

#include <QApplication>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

using namespace velomet;

namespace fs = std::filesystem;

namespace {

void writeText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A fresh data folder whose database holds `signs` active signs with a position.
void prepareData(const fs::path& home, int signs)
{
    fs::remove_all(home / "Documents");
    TdmMainOptions options;
    options.TemplateFile = VELOMET_TEMPLATE_DB;
    TdmMain dm(options);
    TdmRadar radar(dm.DatabaseFile());
    db::Transaction tra(radar.Connection());
    db::Statement st(tra, "insert into DEVICES (DEV_NAME, DEV_TYPE, DEV_IDENT, LATITUDE, LONGITUDE, "
                          "MANUAL_POSITION, IS_INACTIVE) values (:N, 1, :I, :LAT, :LON, 0, 0)");
    for (int i = 0; i < signs; ++i) {
        const std::string ident = std::to_string(100000 + i);
        st.setString("N", "KES" + ident).setString("I", ident);
        st.setDouble("LAT", 45.0 + i * 0.001).setDouble("LON", -73.0 - i * 0.001).execute(tra);
    }
    tra.commit();
}

// Milliseconds from the creation of the settings module to the main window shown.
double startUp()
{
    TdmMainOptions options;
    options.TemplateFile = VELOMET_TEMPLATE_DB;
    std::unique_ptr<TdmMain> dm;
    std::unique_ptr<TdmRadar> radar;
    std::unique_ptr<TfrmMain> window;
    const double ms = 1000 * bench::timeIt([&] {
        dm = std::make_unique<TdmMain>(options);
        radar = std::make_unique<TdmRadar>(dm->DatabaseFile());
        window = std::make_unique<TfrmMain>(*dm, *radar);
        window->show();
        QApplication::processEvents();
    });
    window.reset();
    radar.reset();
    dm.reset();
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    const fs::path home = fs::temp_directory_path() / ("velomet-bench-startup-" + std::to_string(::getpid()));
    fs::create_directories(home);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DOCUMENTS_DIR", (home / "Documents").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    db::prepareEnvironment();

    // The geocoding service on loopback: one address for every position, at once.
    httplib::Server service;
    // Answers go out at once: without this, each small answer waits for the client's delayed
    // acknowledgement (about 40 ms), which would be measured as the markers' cost.
    service.set_tcp_nodelay(true);
    std::atomic<int> requests{0};
    service.Get(".*", [&requests](const httplib::Request&, httplib::Response& res) {
        ++requests;
        res.set_content(R"({"status":"OK","results":[{"formatted_address":"1 Bench Street, Montreal"}]})",
                        "application/json");
    });
    const int port = service.bind_to_any_port("127.0.0.1");
    std::thread serving([&service] { service.listen_after_bind(); });
    writeText(home / "velomet.ini", "[Map]\nTileUrl=\n[Geocoding]\nUrl=http://127.0.0.1:" + std::to_string(port) +
                                        "/geocode/json\nKey=bench\nTimeoutMs=5000\n");
    ::setenv("VELOMET_SETTINGS", (home / "velomet.ini").c_str(), 1);

    QApplication app(argc, argv);
    widgets::setMessageBoxHandler([](QWidget*, widgets::MessageKind, const QString&, const QString& text,
                                     const QString&) { std::fprintf(stderr, "message: %s\n", qPrintable(text)); });

    constexpr int rounds = 3;
    double best[2] = {1e300, 1e300};
    int served[2] = {0, 0};
    const int counts[2] = {0, 200};
    for (int k = 0; k < 2; ++k) {
        for (int r = 0; r < rounds; ++r) {
            prepareData(home, counts[k]);
            const int before = requests;
            best[k] = std::min(best[k], startUp());
            served[k] = requests - before;
        }
    }
    // Later starts on the same data: every address the service gives is the one stored.
    double again = 1e300;
    int servedAgain = 0;
    prepareData(home, 200);
    startUp();
    for (int r = 0; r < rounds; ++r) {
        const int before = requests;
        again = std::min(again, startUp());
        servedAgain = requests - before;
    }
    service.stop();
    serving.join();
    fs::remove_all(home);

    std::printf("start-up to window shown (best of %d)\n", rounds);
    std::printf("  0 signs (baseline): %9.1f ms, %d geocoding requests\n", best[0], served[0]);
    std::printf("  200 active signs:   %9.1f ms, %d geocoding requests\n", best[1], served[1]);
    std::printf("  ratio: %.2f; markers cost %.2f ms per sign\n", best[1] / best[0], (best[1] - best[0]) / 200.0);
    std::printf("  200 unchanged signs, a second start: %9.1f ms, %d geocoding requests\n", again, servedAgain);
    std::printf("  second start with 200 unchanged signs / start with none: %.2f\n", again / best[0]);
    return 0;
}
