#pragma once
// A transfer-tool window against an in-process fake sign, with message boxes recorded instead of
// shown and network events emitted by the test.

#include "linktool/MainData.h"
#include "linktool/MainForm.h"
#include "widgets/MessageBoxes.h"
#include "sign/CommData.h"
#include "tests/common/TestSupport.h"
#include "tests/fakesign/FakeSign.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace wavecart_test {

struct Box {
    widgets::MessageKind kind;
    QString caption;
    QString text;
    QString okText;
};

// Processes events until cond holds or timeoutMs has passed; returns cond. Once the time is up
// events are processed one more time, so a timer that fell due meanwhile has fired even when the
// process got no processor for a while.
inline bool waitUntil(const std::function<bool()>& cond, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > timeoutMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            return cond();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

// Processes events for ms milliseconds, then once more (see waitUntil).
inline void spin(int ms)
{
    waitUntil([] { return false; }, ms);
}

class WindowFixture : public ::testing::Test {
protected:
    static constexpr int DelayMs = 60;

    WindowFixture()
    {
        previous_ = widgets::setMessageBoxHandler([this](QWidget*, widgets::MessageKind kind, const QString& caption,
                                                          const QString& text, const QString& ok) {
            boxes.push_back({kind, caption, text, ok});
        });
        sign.modify([](fakesign::State& s) {
            s.SerialNumber = "ABC123";
            s.TimeT = 1734000000; // 2024-12-12 10:40:00 UTC
            s.Status.EspStatus.Status = 0x00AF;
            s.Status.EspRevision = 4294967295u;
            s.Status.AtmelStatus.Status = 0xFFFF;
            s.Status.AtmelStatus.AtmelRevision = 27;
            s.Health.SensorData.adc_vbatt = 12345;
        });
    }
    ~WindowFixture() override { widgets::setMessageBoxHandler(previous_); }

    static TdmComm::Options fastLink(const fakesign::FakeSign& s) { return fakesign::linkOptions(s); }

    std::unique_ptr<wavecart::TfrmMain> open(std::vector<std::string> args = {})
    {
        wavecart::TfrmMain::Options o;
        o.Arguments = std::move(args);
        o.EventSource = &events;
        o.NetworkRefreshDelayMs = DelayMs;
        o.LocalAddresses = [this] {
            if (addressesFail)
                throw std::runtime_error("no address list");
            return addresses;
        };
        return std::make_unique<wavecart::TfrmMain>(dm, comm, o);
    }

    // Number of request frames the sign received with the given command code.
    int sent(std::uint8_t cmd) const
    {
        int n = 0;
        for (const auto& f : sign.frames())
            n += f.size() > 1 && f[1] == cmd;
        return n;
    }

    testsupport::TempDir home;
    testsupport::ScopedEnv homeEnv{"HOME", home.path().string()};
    testsupport::ScopedEnv docsEnv{"XDG_DOCUMENTS_DIR", std::nullopt};
    testsupport::ScopedEnv configEnv{"XDG_CONFIG_HOME", std::nullopt};
    fakesign::FakeSign sign;
    wavecart::TdmMain dm;
    TdmComm comm{fastLink(sign)};
    wavecart::NetworkEventSource events;
    std::vector<std::string> addresses{"127.0.0.1"};
    bool addressesFail = false;
    std::vector<Box> boxes;

private:
    widgets::MessageBoxHandler previous_;
};

} // namespace wavecart_test
