// Starts a fake sign on a loopback address for manual runs of the transfer tool.
//   fakesign [--address 127.0.0.1] [--command-port 40020] [--http-port 8080] [--serial KS4001]
//            [--files DIR]
// --files puts every regular file of DIR into the sign's file store under its own name.

#include "tests/fakesign/FakeSign.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {
// Set by the signal handler; a volatile sig_atomic_t is the type a handler may portably write. The
// main loop checks it each time pause returns.
volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }

constexpr const char* Usage = "usage: fakesign [--address 127.0.0.1] [--command-port 40020] [--http-port 8080] "
                              "[--serial KS4001] [--files DIR]\n";

// Every regular file of dir, by name.
std::map<std::string, fakesign::Bytes> readFiles(const std::string& dir)
{
    // Skips anything that is not a regular file and keys files by bare name. An unreadable file,
    // or a missing directory (directory_iterator throws), ends up in main's catch and exits with
    // 1.
    std::map<std::string, fakesign::Bytes> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        if (!in)
            throw std::runtime_error("cannot read " + entry.path().string());
        files[entry.path().filename().string()] =
            fakesign::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

// A port number from the command line; exits with a message for anything else.
std::uint16_t portArgument(const std::string& option, const std::string& value)
{
    // used 0 means nothing parsed, and used short of the size means trailing text such as "80x". A
    // leading '-' is refused because stoul accepts negative numbers and wraps them. Anything above
    // 65535 is out of range.
    std::size_t used = 0;
    unsigned long port = 0;
    try {
        port = std::stoul(value, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != value.size() || value[0] == '-' || port > 65535) {
        std::cerr << option << ": not a port number: " << value << "\n" << Usage;
        std::exit(2);
    }
    return static_cast<std::uint16_t>(port);
}
} // namespace

int main(int argc, char** argv)
{
    std::string address = "127.0.0.1";
    std::uint16_t commandPort = 40020;
    std::uint16_t httpPort = 8080;
    std::string serial;
    std::string filesDir;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the following argument as the option's value; with none left it exits with 2.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << "missing value after " << arg << "\n";
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--address")
            address = next();
        else if (arg == "--command-port")
            commandPort = portArgument(arg, next());
        else if (arg == "--http-port")
            httpPort = portArgument(arg, next());
        else if (arg == "--serial")
            serial = next();
        else if (arg == "--files")
            filesDir = next();
        else {
            // Any unknown argument prints the usage and exits with 2.
            std::cerr << Usage;
            return 2;
        }
    }
    try {
        fakesign::FakeSign sign(address, commandPort, httpPort);
        if (!serial.empty())
            sign.modify([&](fakesign::State& s) { s.SerialNumber = serial; });
        if (!filesDir.empty()) {
            auto files = readFiles(filesDir);
            sign.modify([&](fakesign::State& s) { s.Files = std::move(files); });
        }
        // The ports printed are the ones the sign reports, not the values given on the command
        // line.
        std::cout << "fake sign " << sign.state().SerialNumber << " on " << sign.address() << ", command port "
                  << sign.commandPort() << ", web port " << sign.httpPort() << ", " << sign.state().Files.size()
                  << " file(s)" << std::endl;
        // Handlers are installed only after startup. pause returns after each caught signal, and
        // leaving the try block destroys the sign.
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
        while (!stopRequested)
            ::pause();
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
