#pragma once
// A fake sign on loopback, a command link pointed at it, and a fresh local folder for the
// downloaded files.

#include "sign/CommData.h"
#include "tests/fakesign/FakeSign.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

class DownloadFixture : public testing::Test {
protected:
    // Long enough for every answer that comes, on a busy machine too.
    static constexpr int IdleTimeoutMs = 10000;
    // For a test whose transfer must end by the time-out on silence: short, the test stays fast.
    static constexpr int SilenceTimeoutMs = 1000;

    void SetUp() override
    {
        comm_ = std::make_unique<TdmComm>(options());
    }

    TdmComm::Options options() const { return fakesign::linkOptions(sign_, 10000, IdleTimeoutMs); }
    // A link whose transfers end after SilenceTimeoutMs without a byte.
    void useShortSilenceTimeout()
    {
        comm_ = std::make_unique<TdmComm>(fakesign::linkOptions(sign_, 10000, SilenceTimeoutMs));
    }

    void putFile(const std::string& name, const fakesign::Bytes& bytes)
    {
        sign_.modify([&](fakesign::State& s) { s.Files[name] = bytes; });
    }

    std::string local(const std::string& name) const { return (dir_ / name).string(); }

    static fakesign::Bytes readAll(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return fakesign::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    static fakesign::Bytes randomBytes(std::size_t n, unsigned seed)
    {
        std::mt19937 gen(seed);
        fakesign::Bytes b(n);
        for (auto& x : b)
            x = static_cast<std::uint8_t>(gen());
        return b;
    }

    fakesign::FakeSign sign_;
    testsupport::TempDir tmp_;
    std::filesystem::path dir_ = tmp_.path();
    std::unique_ptr<TdmComm> comm_;
};
