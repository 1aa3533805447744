#pragma once
// A fake sign on loopback, a command link pointed at it with short time-outs, and a fresh
// local folder for the downloaded files.

#include "sign/CommData.h"
#include "tests/fakesign/FakeSign.h"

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
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        for (char& c : name)
            if (c == '/')
                c = '_';
        dir_ = std::filesystem::temp_directory_path() / ("httpdownload-" + std::to_string(::getpid()) + "-" + name);
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        comm_ = std::make_unique<TdmComm>(options());
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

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
    std::filesystem::path dir_;
    std::unique_ptr<TdmComm> comm_;
};
