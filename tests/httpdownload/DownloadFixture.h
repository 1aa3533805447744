#pragma once
// A fake sign on loopback, a command link pointed at it with short time-outs, and a fresh
// local folder for the downloaded files.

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
    // Short for the tests, long enough not to fire on a busy machine.
    static constexpr int IdleTimeoutMs = 1000;

    void SetUp() override
    {
        comm_ = std::make_unique<TdmComm>(options());
    }

    TdmComm::Options options() const { return fakesign::linkOptions(sign_, 1000, IdleTimeoutMs); }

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
