// Times of the report side of the database module on a large database, each beside a plain scan of
// the same rows measured in the same run:
//
//   bench_report_queries [readings of the sign] [readings of other signs] [rounds]
//                        (defaults: 2000000, 1000000, 3)
//
// The database is a copy of the template database. The sign's readings are spread evenly over 2024
// and 2025, so one year holds half of them; the other signs' readings share the same two years. Two
// further signs have health samples every 10 minutes, one for one year and one for ten years, and the
// health month query and month list are timed for both. Each figure is the best of the rounds.

#include "BenchDatabase.h"

#include "tests/store/reports/HealthStatements.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace velomet;

namespace {

// The sign whose readings every query filters on; signs kSign + 1 to kSign + 4 (2 to 5) are also
// filled, so each statement must pick out this sign's rows from among theirs.
const int kSign = 1;

// One timed operation. Its baseline is looked up by exact string comparison with another entry's
// name, and the table divides this entry's best by that entry's best.
struct Measure {
    std::string name;
    std::string baseline; // the name of the measure it is compared with; empty for none
    std::function<void()> run;
    // Called before each timed run of this measure in every round, outside the timing.
    std::function<void()> prepare; // not timed
    // The fastest time in seconds over all rounds, kept by bench::keepBest.
    double best = 0;
};

} // namespace

int main(int argc, char** argv)
{
    // std::strtoul turns text that is not a number into 0, which inserts no readings.
    const std::size_t signReadings = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 2000000;
    const std::size_t otherReadings = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1000000;
    // Clamped to at least one round, so every measure is timed at least once before the table is
    // printed.
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    int rc = 0;
    try {
        const testsupport::TempDir folder;
        const std::string path = folder / "velomet2024.fdb";
        {
            // This block ends the attachment's lifetime before the database module opens the same
            // file further down.
            bench::copyTemplate(VELOMET_TEMPLATE_DB, path);
            db::Attachment att = db::Attachment::attach(path, bench::connectOptions());
            const double seconds = bench::timeIt([&] {
                // The range 2024-01-01 to 2026-01-01 spans two years, so with the default
                // 2,000,000 readings a year holds about 1,000,000; the year scan stores the exact
                // count in yearRows.
                bench::insertSpread(att, signReadings, {2024, 1, 1}, {2026, 1, 1}, kSign, kSign, 1);
                // The other readings are shared by signs 2 to 5, the four signs named in the
                // printed line.
                bench::insertSpread(att, otherReadings, {2024, 1, 1}, {2026, 1, 1}, kSign + 1, kSign + 4, 2);
            });
            std::printf("%zu readings of sign %d and %zu of four other signs over 2024-2025, inserted in %.1f s\n",
                        signReadings, kSign, otherReadings, seconds);
        }

        // Numbered apart from signs 1 to 5, so the health signs have no vehicle readings and the
        // vehicle signs have no health samples.
        const int kYearSign = 11, kDecadeSign = 12;
        {
            db::Attachment att = db::Attachment::attach(path, bench::connectOptions());
            const double seconds = bench::timeIt([&] {
                bench::insertHealthSamples(att, kYearSign, {2025, 1, 1}, {2026, 1, 1});
                // At one sample every 10 minutes, that is 144 a day: about 52,560 for the one-year
                // sign and about 525,900 for the ten-year sign.
                bench::insertHealthSamples(att, kDecadeSign, {2016, 1, 1}, {2026, 1, 1});
            });
            std::printf("health samples every 10 minutes: sign %d over 2025, sign %d over 2016-2025, inserted in "
                        "%.1f s\n",
                        kYearSign, kDecadeSign, seconds);
        }

        // A non-empty creation error is thrown; the catch at the end prints it and the program
        // returns 1.
        TdmRadar radar(path);
        if (!radar.CreationError().empty())
            throw std::runtime_error(radar.CreationError());
        const DateTime dayFrom{2025, 6, 15}, dayTo{2025, 6, 15, 23, 59, 59, 999};
        const DateTime monthFrom{2025, 6, 1}, monthTo{2025, 6, 30, 23, 59, 59, 999};
        const DateTime yearFrom{2025, 1, 1}, yearTo{2025, 12, 31, 23, 59, 59, 999};
        // Builds a report over 2025 for kSign and discards the result, so the timing covers only
        // the report's creation.
        auto yearReport = [&](char direction, int report, int dir) {
            return radar.CreateReport({kSign, yearFrom, yearTo, direction, report, dir});
        };

        // The measures run in this order within each round and are printed in the same order.
        std::vector<Measure> measures;
        auto add = [&measures](std::string name, std::string baseline, std::function<void()> run,
                               std::function<void()> prepare = {}) {
            measures.push_back({std::move(name), std::move(baseline), std::move(run), std::move(prepare)});
        };
        // Baselines: one plain count of the rows that the operations read.
        std::int64_t yearRows = 0, allRows = 0;
        // Counts rows in a half-open interval from <= CAPTURED_TIME < to, inside a read-only
        // transaction.
        auto scan = [&](const DateTime& from, const DateTime& to, std::int64_t* rows = nullptr) {
            db::Transaction tra(radar.Connection(), db::Transaction::Mode::ReadOnly);
            db::Statement st(tra, "select count(*) from VEHICLES where EX_DEVICE_ID = ? and CAPTURED_TIME >= ? and "
                                  "CAPTURED_TIME < ?");
            st.setInt(0u, kSign).setDateTime(1u, from).setDateTime(2u, to);
            const std::int64_t n = st.executeReturning(tra).getInt64(0);
            if (rows)
                *rows = n;
        };
        add("scan: the sign's readings of a day", "", [&] { scan(dayFrom, dayTo); });
        add("scan: the sign's readings of a month", "", [&] { scan(monthFrom, monthTo); });
        add("scan: the sign's readings of a year", "", [&] { scan(yearFrom, yearTo, &yearRows); });
        // The bounds 0001-01-01 and 9999-12-31 take in every reading of the sign.
        add("scan: all the sign's readings", "", [&] { scan({1, 1, 1}, {9999, 12, 31}, &allRows); });
        // Filling the working table: the first read of a raw list, which copies its rows.
        auto fill = [&](const DateTime& from, const DateTime& to) {
            // Each call creates a new report object, so every round times a first read of its raw
            // list.
            radar.CreateReport({kSign, from, to, 'B', -1, REPORT_DIR_BOTH})->RawDataCount();
        };
        add("fill the working table: one day", "scan: the sign's readings of a day", [&] { fill(dayFrom, dayTo); });
        add("fill the working table: one month", "scan: the sign's readings of a month",
            [&] { fill(monthFrom, monthTo); });
        add("fill the working table: one year", "scan: the sign's readings of a year", [&] { fill(yearFrom, yearTo); });
        // Indexed by report number, so the report constants from RPT_VEHICLES_BY_HOUR to
        // RPT_SPEEDS_BY_DAY must run from 0 to 5 to match these six names.
        const char* names[] = {"vehicles by hour", "over speeding by hour", "vehicles by day",
                               "over speeding by day", "speeds by hour", "speeds by day"};
        // report is captured by value, because the loop variable changes after each add;
        // yearReport is captured by reference.
        for (int report = RPT_VEHICLES_BY_HOUR; report <= RPT_SPEEDS_BY_DAY; ++report)
            add(std::string("report ") + std::to_string(report) + " on a year, both: " + names[report],
                "scan: the sign's readings of a year", [&yearReport, report] { yearReport('B', report, REPORT_DIR_BOTH); });
        // The percentile report is timed only for the approaching direction, with the letter 'A'.
        add("report 6 on a year, approaching: speed percentiles", "scan: the sign's readings of a year",
            [&] { yearReport('A', RPT_SPEED_PERCENTILES, REPORT_DIR_APPROACHING); });
        add("period lists: UpdateAvailableDatabasePeriods", "scan: all the sign's readings",
            [&] { radar.UpdateAvailableDatabasePeriods(kSign); });
        add("period lists: five statements over every reading", "scan: all the sign's readings", [&] {
            // The former way, for comparison: each statement reads and sorts all of the sign's readings.
            const std::string where = "where (EX_DEVICE_ID = " + std::to_string(kSign) + ")";
            const std::string year = "LPAD(CAST(extract(YEAR from CAPTURED_TIME) AS VARCHAR(4)), 4, '0')";
            // The third statement labels each reading day with its ISO week-year: D + 3 -
            // mod(WEEKDAY + 6, 7) is the Thursday of D's week, with Sunday as weekday 0. For
            // example, Monday 2024-12-30 gives mod(1 + 6, 7) = 0, so the Thursday is 2025-01-02
            // and the label is 2025-01.
            const std::string statements[] = {
                "select min(CAST(CAPTURED_TIME AS DATE)), max(CAST(CAPTURED_TIME AS DATE)) from VEHICLES\n" + where,
                "select first 60 distinct CAST(CAPTURED_TIME AS DATE) from VEHICLES\n" + where +
                    "\norder by CAPTURED_TIME desc",
                "select distinct LPAD(CAST(extract(YEAR from D + 3 - mod(extract(WEEKDAY from D) + 6, 7)) AS "
                "VARCHAR(4)), 4, '0') || '-' || LPAD(CAST(extract(WEEK from D) as VARCHAR(2)), 2, '0') as YW from "
                "(select distinct CAST(CAPTURED_TIME AS DATE) as D from VEHICLES\n" +
                    where + "\n) as READING_DAYS\norder by YW desc",
                "select distinct " + year +
                    " || '-' || LPAD(CAST(extract(MONTH from CAPTURED_TIME) as VARCHAR(2)), 2, '0') as YM from "
                    "VEHICLES\n" + where + "\norder by YM desc",
                "select distinct " + year + " from VEHICLES\n" + where +
                    "\norder by extract(YEAR from CAPTURED_TIME) desc",
            };
            // All five statements share one read-only transaction.
            db::Transaction tra(radar.Connection(), db::Transaction::Mode::ReadOnly);
            for (const std::string& sql : statements) {
                db::Statement st(tra, sql);
                // Every row is fetched and thrown away, so the time includes the fetching as well
                // as the execution.
                for (db::ResultSet rs = st.open(tra); rs.fetch();) {
                }
            }
        });
        // Health months: June 2025 of a sign with one year of samples and of one with ten.
        const char* healthYear = "health month query, one year of samples";
        const char* healthListYear = "health month list, one year of samples";
        // Each entry is a sign and a text naming its span; the text becomes part of the measure
        // names.
        for (const auto& [sign, span] : {std::pair{kYearSign, "one year"}, std::pair{kDecadeSign, "ten years"}}) {
            // Copied because a C++17 lambda cannot capture a structured binding.
            const int s = sign;
            // The one-year measures have no baseline, and the ten-year ones are compared with
            // them. The built names match healthYear and healthListYear exactly when span is "one
            // year".
            add(std::string("health month query, ") + span + " of samples", sign == kYearSign ? "" : healthYear,
                [&radar, s] { radar.ReportHealth(2025, 6, s); });
            add(std::string("health month list, ") + span + " of samples", sign == kYearSign ? "" : healthListYear,
                [&radar, s] { radar.UpdateAvailableDatabaseHealthPeriods(s); });
            // The former statement is compared with the one-year query, so its ratio shows how
            // much slower it is than the current query.
            add(std::string("health month query, ") + span + ", former statement", healthYear, [&radar, s] {
                db::Transaction tra(radar.Connection(), db::Transaction::Mode::ReadOnly);
                // The statement binds named parameters AYEAR, AMONTH and DEVID.
                db::Statement st(tra, kHealthMonthStatement);
                st.setInt("AYEAR", 2025).setInt("AMONTH", 6).setInt("DEVID", s);
                for (db::ResultSet rs = st.open(tra); rs.fetch();) {
                }
            });
            add(std::string("health month list, ") + span + ", former statement", healthListYear, [&radar, s] {
                db::Transaction tra(radar.Connection(), db::Transaction::Mode::ReadOnly);
                db::Statement st(tra, kHealthMonthListStatement);
                st.setInt("DEVID", s);
                for (db::ResultSet rs = st.open(tra); rs.fetch();) {
                }
            });
        }

        // Each round runs every measure once, in list order, so the operations are interleaved
        // rather than repeated back to back.
        for (int round = 0; round < rounds; ++round)
            for (Measure& m : measures) {
                if (m.prepare)
                    m.prepare();
                bench::keepBest(m.best, bench::timeIt(m.run));
            }

        // A linear search by name that returns 0.0 when no measure has that name.
        auto best = [&measures](const std::string& name) {
            for (const Measure& m : measures)
                if (m.name == name)
                    return m.best;
            return 0.0;
        };
        // yearRows and allRows hold the counts from the last round's scans.
        std::printf("best of %d round(s); a year holds %lld of the sign's %lld readings\n", rounds,
                    static_cast<long long>(yearRows), static_cast<long long>(allRows));
        std::printf("  %-58s %9s  %s\n", "operation", "seconds", "x baseline (the figure it is compared with)");
        for (const Measure& m : measures) {
            // Measures without a baseline print only their seconds.
            if (m.baseline.empty())
                std::printf("  %-58s %9.3f\n", m.name.c_str(), m.best);
            else
                std::printf("  %-58s %9.3f %9.2f  (%s)\n", m.name.c_str(), m.best, m.best / best(m.baseline),
                            m.baseline.c_str());
        }
    } catch (const std::exception& e) {
        // Any std::exception thrown during setup or a measure ends the whole run.
        std::fprintf(stderr, "%s\n", e.what());
        rc = 1;
    }
    return rc;
}
