#pragma once
// The workstation's modules and main window on a real database copied from the template, in a
// fresh home folder with its own settings file; message boxes are recorded, not shown.

#include "tests/common/TestSupport.h"
#include "tests/geocoder/FakeHttpServer.h"
#include "workstation/store/Database.h"
#include "workstation/store/MainData.h"
#include "workstation/store/RadarData.h"
#include "widgets/MessageBoxes.h"
#include "workstation/ui/MainWindow.h"

#include <QApplication>
#include <QDialog>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct RecordedBox {
    widgets::MessageKind kind;
    QString caption;
    QString text;
};

struct TestSign {
    TestSign(std::string name_, std::optional<float> latitude_, std::optional<float> longitude_,
             std::string location_, int inactive_ = 0, std::string ident_ = {})
        : name(std::move(name_)), latitude(latitude_), longitude(longitude_), location(std::move(location_)),
          inactive(inactive_), ident(std::move(ident_))
    {
    }
    std::string name;
    std::optional<float> latitude;
    std::optional<float> longitude;
    std::string location;
    int inactive;
    std::string ident; // empty: the name's first 6 characters
};

class WindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        using testsupport::ScopedEnv;
        env.push_back(std::make_unique<ScopedEnv>("HOME", home.path().string()));
        env.push_back(std::make_unique<ScopedEnv>("XDG_DOCUMENTS_DIR", home / "Documents"));
        env.push_back(std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", home / ".config"));
        env.push_back(std::make_unique<ScopedEnv>("VELOMET_SETTINGS", home / "velomet.ini"));
        previousHandler = widgets::setMessageBoxHandler(
            [this](QWidget*, widgets::MessageKind kind, const QString& caption, const QString& text, const QString&) {
                boxes.push_back({kind, caption, text});
            });
        options.AppDir = home / "bin";
        options.TemplateFile = VELOMET_TEMPLATE_DB;
    }

    void TearDown() override
    {
        window.reset();
        // Objects that Qt deletes later go now, not at the end of the process.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        radar.reset();
        dm.reset();
        widgets::setMessageBoxHandler(previousHandler);
    }

    // The settings file: loopback-only map and geocoding, plus extra lines. The wait for an address is
    // long: a loaded test machine must not turn a slow answer into no answer.
    void writeSettings(const std::string& extra = {})
    {
        testsupport::writeFile(home / "velomet.ini", "[Map]\nTileUrl=" + tileUrl + "\n"
                                                     "[Geocoding]\nUrl=" + geocodingUrl + "\n"
                                                     "Key=" + geocodingKey + "\nTimeoutMs=" + geocodingTimeoutMs + "\n" +
                                                         extra);
    }

    void startModules()
    {
        if (!std::filesystem::exists(home / "velomet.ini"))
            writeSettings();
        dm = std::make_unique<velomet::TdmMain>(options);
        radar = std::make_unique<velomet::TdmRadar>(dm->DatabaseFile());
    }

    int addSign(const TestSign& s)
    {
        velomet::db::Transaction tra(radar->Connection());
        velomet::db::Statement st(tra, "insert into DEVICES (DEV_NAME, DEV_TYPE, DEV_IDENT, SERIAL_NUMBER, LATITUDE, "
                                       "LONGITUDE, RADARLOCATION, MANUAL_POSITION, IS_INACTIVE, UPDATED_DATE) values "
                                       "(:N, 1, :I, 'N/A', :LAT, :LON, :LOC, 0, :INACTIVE, :D) returning ID");
        st.setString("N", s.name).setString("I", s.ident.empty() ? s.name.substr(0, 6) : s.ident).setString("LOC", s.location);
        st.setInt("INACTIVE", s.inactive).setDateTime("D", DateTime{2024, 9, 30, 12, 34, 56});
        if (s.latitude)
            st.setDouble("LAT", *s.latitude);
        if (s.longitude)
            st.setDouble("LON", *s.longitude);
        const int id = static_cast<int>(st.executeReturning(tra).getInt(0));
        tra.commit();
        return id;
    }

    // count active signs a kilometre apart in Québec, named "Sign 1", "Sign 2", ...; their IDs.
    std::vector<int> addSigns(int count)
    {
        std::vector<int> out;
        for (int i = 0; i < count; ++i)
            out.push_back(addSign({"Sign " + std::to_string(i + 1), 46.80f + 0.01f * static_cast<float>(i),
                                   -71.22f - 0.01f * static_cast<float>(i), "", 0, "A41" + std::to_string(100 + i)}));
        return out;
    }

    // Waits for a started program to end by itself and checks that it ended cleanly.
    static void expectCleanEnd(QProcess& program)
    {
        const bool ended = faketest::WaitUntil([&] { return program.state() == QProcess::NotRunning; }, 120000);
        if (!ended) {
            program.kill();
            program.waitForFinished();
        }
        EXPECT_TRUE(ended);
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
    }

    void openWindow()
    {
        if (!dm)
            startModules();
        window = std::make_unique<velomet::TfrmMain>(*dm, *radar);
    }

    // Runs check on the first modal dialog of type D that opens, then closes it.
    template <class D> void whenModalOpens(std::function<void(D&)> check)
    {
        auto* timer = new QTimer(window.get());
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, check] {
            if (auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget())) {
                timer->stop();
                check(*dialog);
                dialog->reject();
            }
        });
        timer->start();
    }

    // Nothing listens there: every request fails at once unless a test points it at its fake.
    std::string geocodingUrl = "http://127.0.0.1:9/geocode/json";
    std::string geocodingKey = "test-key";
    std::string geocodingTimeoutMs = "15000";
    std::string tileUrl; // empty: no tiles
    testsupport::TempDir home;
    std::vector<std::unique_ptr<testsupport::ScopedEnv>> env;
    velomet::TdmMainOptions options;
    std::vector<RecordedBox> boxes;
    widgets::MessageBoxHandler previousHandler;
    std::unique_ptr<velomet::TdmMain> dm;
    std::unique_ptr<velomet::TdmRadar> radar;
    std::unique_ptr<velomet::TfrmMain> window;
};
