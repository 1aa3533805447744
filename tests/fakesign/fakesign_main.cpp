// Starts a fake sign on a loopback address for manual runs of the transfer tool.
//   fakesign [--address 127.0.0.1] [--command-port 40020] [--serial KS4001]

#include "tests/fakesign/FakeSign.h"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }
} // namespace

int main(int argc, char** argv)
{
    std::string address = "127.0.0.1";
    unsigned long commandPort = 40020;
    std::string serial;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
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
            commandPort = std::stoul(next());
        else if (arg == "--serial")
            serial = next();
        else {
            std::cerr << "usage: fakesign [--address 127.0.0.1] [--command-port 40020] [--serial KS4001]\n";
            return 2;
        }
    }
    if (commandPort > 65535) {
        std::cerr << "port out of range\n";
        return 2;
    }
    try {
        fakesign::FakeSign sign(address, static_cast<std::uint16_t>(commandPort));
        if (!serial.empty())
            sign.modify([&](fakesign::State& s) { s.SerialNumber = serial; });
        std::cout << "fake sign " << sign.state().SerialNumber << " on " << sign.address()
                  << ", command port " << sign.commandPort() << std::endl;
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
