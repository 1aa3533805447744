#pragma once
// Helpers shared by the benchmark programs: timing, memory of this process, pseudo-random readings.
// The database helpers are in BenchDatabase.h.

#include "common/DateTime.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Seconds taken by `f()`.
template <class F>
double timeIt(F&& f)
{
    const Clock::time_point start = Clock::now();
    std::forward<F>(f)();
    return seconds(Clock::now() - start);
}

// Keeps the smallest time; 0 counts as none yet.
inline void keepBest(double& best, double seconds)
{
    if (best == 0 || seconds < best)
        best = seconds;
}

// A field of /proc/self/status in KiB ("VmHWM", "VmRSS" ...), -1 when missing.
inline long statusKiB(const std::string& field)
{
    const std::string prefix = field + ":";
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(prefix, 0) == 0)
            return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    return -1;
}

// High-water mark of the resident set in KiB.
inline long peakKiB() { return statusKiB("VmHWM"); }

inline long residentKiB() { return statusKiB("VmRSS"); }

// Lowers the high-water mark of the resident set to the present resident set.
inline void resetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

// One vehicle reading as stored in VEHICLES.
struct Reading {
    DateTime time;
    int limit, min, max, avg, trend;
    char direction;
};

// Pseudo-random reading values (linear congruential); the same seed gives the same sequence.
class RandomReadings {
public:
    explicit RandomReadings(std::uint32_t seed) : seed_(seed) {}

    // 0 .. range - 1.
    int pick(int range)
    {
        seed_ = seed_ * 1664525u + 1013904223u;
        return static_cast<int>((seed_ >> 8) % static_cast<std::uint32_t>(range));
    }

    // Limit 50, average 20..99 with minimum and maximum up to 9 either side, trend -10..10,
    // direction 'A' or 'R'.
    Reading at(const DateTime& time)
    {
        const int avg = 20 + pick(80);
        const int spread = pick(10);
        const int trend = pick(21) - 10;
        const char direction = pick(2) ? 'A' : 'R';
        return {time, 50, avg - spread, avg + spread, avg, trend, direction};
    }

private:
    std::uint32_t seed_;
};

// Readings one to sixty seconds apart from 2024-01-01, made one at a time.
class ReadingSequence {
public:
    Reading next()
    {
        t_ += 1000 * (1 + random_.pick(60));
        return random_.at(DateTime::fromMsecs(t_));
    }

private:
    RandomReadings random_{12345};
    std::int64_t t_ = DateTime{2024, 1, 1}.toMsecs();
};

} // namespace bench
