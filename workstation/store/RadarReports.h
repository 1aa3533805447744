#pragma once
// Codes of the report tab and the typed rows of the seven report queries. The database module
// (RadarData.h) fills the report working table, lists the periods that hold readings and runs the
// report queries; the rows below are what it hands to the charts, in place of an open query.

#include "common/DateTime.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velomet {

// Report types: the item index of the report choice.
inline constexpr int RPT_VEHICLES_BY_HOUR = 0;
inline constexpr int RPT_OVERSPEED_BY_HOUR = 1;
inline constexpr int RPT_VEHICLES_BY_DAY = 2;
inline constexpr int RPT_OVERSPEED_BY_DAY = 3;
inline constexpr int RPT_SPEEDS_BY_HOUR = 4;
inline constexpr int RPT_SPEEDS_BY_DAY = 5;
inline constexpr int RPT_SPEED_PERCENTILES = 6;

// Direction codes: the item index of the direction choice. Any code but 0 and 1 means both.
inline constexpr int REPORT_DIR_APPROACHING = 0;
inline constexpr int REPORT_DIR_RECEDING = 1;
inline constexpr int REPORT_DIR_BOTH = 2;

// Period range codes of the lists of available periods (0 to 4: the item index of the period type).
inline constexpr int PERIOD_CUSTOM = 0;
inline constexpr int PERIOD_DAYS = 1;
inline constexpr int PERIOD_WEEKS = 2;
inline constexpr int PERIOD_MONTHS = 3;
inline constexpr int PERIOD_YEARS = 4;
inline constexpr int PERIOD_HEALTH_MONTHS = 5;

// Reports 0 and 1: readings (over the limit for 1) per hour of the day and direction, ordered by hour;
// the order of the two directions within an hour is the engine's.
struct HourCountRow {
    int rHour = 0; // 0 to 23
    std::int64_t rCount = 0;
    std::string DIRECTION; // "A" or "R"
    friend bool operator==(const HourCountRow&, const HourCountRow&) = default;
};

// Reports 2 and 3: readings (over the limit for 3) per day and direction, ordered by day.
struct DayCountRow {
    DateTime rDate; // the day, time 00:00
    std::int64_t rCount = 0;
    std::string DIRECTION;
    friend bool operator==(const DayCountRow&, const DayCountRow&) = default;
};

// Report 4: lowest, highest and mean of the vehicles' SPEED_AVG per day, hour and direction, ordered by
// day and hour. SPEED_AVG is the engine's average of integers, an integer.
struct HourSpeedRow {
    DateTime rDate;
    int rHour = 0;
    int SPEED_MIN = 0;
    int SPEED_MAX = 0;
    int SPEED_AVG = 0;
    std::string DIRECTION;
    friend bool operator==(const HourSpeedRow&, const HourSpeedRow&) = default;
};

// Report 5: as report 4, per day and direction, ordered by day.
struct DaySpeedRow {
    DateTime rDate;
    int SPEED_MIN = 0;
    int SPEED_MAX = 0;
    int SPEED_AVG = 0;
    std::string DIRECTION;
    friend bool operator==(const DaySpeedRow&, const DaySpeedRow&) = default;
};

// Report 6: the speed at each percent of the vehicles of one direction, in ascending order of percent;
// the first row is percent 0 (the lowest speed), so the row at index 85 is the 85th percentile.
struct PercentileRow {
    int VALSPEED = 0;
    std::string VALPCT; // the percent as text: "0" to "100"
    std::string VALDIR; // "A" or "R"
    friend bool operator==(const PercentileRow&, const PercentileRow&) = default;
};

// The result of one report query. Only the list of ReportType holds rows. Closed (Active false, no
// rows): after the working table was reloaded, for the percentile report with 100 vehicles or fewer,
// and for an unknown report type.
struct ReportDataSet {
    int ReportType = -1;
    bool Active = false;
    std::vector<HourCountRow> HourCounts;   // reports 0 and 1
    std::vector<DayCountRow> DayCounts;     // reports 2 and 3
    std::vector<HourSpeedRow> HourSpeeds;   // report 4
    std::vector<DaySpeedRow> DaySpeeds;     // report 5
    std::vector<PercentileRow> Percentiles; // report 6

    std::size_t RecordCount() const;
};

// Rank of the vehicle that stands at `percent` percent of `carTotal` vehicles: carTotal / 100 * percent
// in double precision, stored as single precision, rounded to the nearest integer with halves to even.
// 150 vehicles: 1 % gives 2, 3 % gives 4, 50 % gives 75. 101 vehicles: 1 % gives 1, 50 % gives 50.
int PercentileRank(int carTotal, int percent);

} // namespace velomet
