// Times of the report side of the database module on a large database, each beside one plain scan of
// the same sign's readings measured in the same run:
//
//   bench_report_queries [readings of the sign] [readings of other signs] [rounds]
//                        (defaults: 2000000, 1000000, 3)
//
// The database is a copy of the template database. The sign's readings are spread evenly over 2024
// and 2025, so one year holds half of them; the other signs' readings share the same two years. Each
// figure is the best of the rounds.

#include "BenchDatabase.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const int kSign = 1;

struct Measure {
    std::string name;
    std::function<void()> run;
    std::function<void()> prepare; // not timed
    double best = 0;
};

} // namespace

int main(int argc, char** argv)
{
    const std::size_t signReadings = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 2000000;
    const std::size_t otherReadings = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1000000;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    int rc = 0;
    try {
        const testsupport::TempDir folder;
        const std::string path = folder / "velomet2024.fdb";
        {
            bench::copyTemplate(VELOMET_TEMPLATE_DB, path);
            db::Attachment att = db::Attachment::attach(path, bench::connectOptions());
            const double seconds = bench::timeIt([&] {
                bench::insertSpread(att, signReadings, {2024, 1, 1}, {2026, 1, 1}, kSign, kSign, 1);
                bench::insertSpread(att, otherReadings, {2024, 1, 1}, {2026, 1, 1}, kSign + 1, kSign + 4, 2);
            });
            std::printf("%zu readings of sign %d and %zu of four other signs over 2024-2025, inserted in %.1f s\n",
                        signReadings, kSign, otherReadings, seconds);
        }

        TdmRadar radar(path);
        if (!radar.CreationError().empty())
            throw std::runtime_error(radar.CreationError());
        const DateTime dayFrom{2025, 6, 15}, dayTo{2025, 6, 15, 23, 59, 59, 999};
        const DateTime monthFrom{2025, 6, 1}, monthTo{2025, 6, 30, 23, 59, 59, 999};
        const DateTime yearFrom{2025, 1, 1}, yearTo{2025, 12, 31, 23, 59, 59, 999};
        auto loadYear = [&](char direction) { radar.LoadReportWorkingData(kSign, yearFrom, yearTo, direction); };

        std::int64_t scanned = 0;
        std::vector<Measure> measures;
        auto add = [&measures](std::string name, std::function<void()> run, std::function<void()> prepare = {}) {
            measures.push_back({std::move(name), std::move(run), std::move(prepare)});
        };
        add("baseline: select count(*) of the sign's readings", [&] {
            db::Transaction tra(radar.Connection(), db::Transaction::Mode::ReadOnly);
            db::Statement st(tra, "select count(*) from VEHICLES where EX_DEVICE_ID = " + std::to_string(kSign));
            scanned = st.executeReturning(tra).getInt64(0);
        });
        add("fill the working table: one day", [&] { radar.LoadReportWorkingData(kSign, dayFrom, dayTo, 'B'); });
        add("fill the working table: one month", [&] { radar.LoadReportWorkingData(kSign, monthFrom, monthTo, 'B'); });
        add("fill the working table: one year", [&] { loadYear('B'); });
        const char* names[] = {"vehicles by hour", "over speeding by hour", "vehicles by day",
                               "over speeding by day", "speeds by hour", "speeds by day"};
        for (int report = RPT_VEHICLES_BY_HOUR; report <= RPT_SPEEDS_BY_DAY; ++report)
            add(std::string("report ") + std::to_string(report) + " on a year, both: " + names[report],
                [&radar, report] { radar.CreateReportDataSet(report, REPORT_DIR_BOTH); }, [&] { loadYear('B'); });
        add("report 6 on a year, approaching: speed percentiles",
            [&] { radar.CreateReportDataSet(RPT_SPEED_PERCENTILES, REPORT_DIR_APPROACHING); }, [&] { loadYear('A'); });
        add("period lists: UpdateAvailableDatabasePeriods", [&] { radar.UpdateAvailableDatabasePeriods(kSign); });
        add("period lists: five statements over every reading", [&] {
            // The former way, for comparison: each statement reads and sorts all of the sign's readings.
            const std::string where = "where (EX_DEVICE_ID = " + std::to_string(kSign) + ")";
            const std::string year = "LPAD(CAST(extract(YEAR from CAPTURED_TIME) AS VARCHAR(4)), 4, '0')";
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
            db::Transaction tra(radar.Connection(), db::Transaction::Mode::ReadOnly);
            for (const std::string& sql : statements) {
                db::Statement st(tra, sql);
                for (db::ResultSet rs = st.open(tra); rs.fetch();) {
                }
            }
        });

        for (int round = 0; round < rounds; ++round)
            for (Measure& m : measures) {
                if (m.prepare)
                    m.prepare();
                bench::keepBest(m.best, bench::timeIt(m.run));
            }

        const double baseline = measures.front().best;
        std::printf("best of %d round(s); the baseline counts %lld readings\n", rounds, static_cast<long long>(scanned));
        std::printf("  %-58s %9s %9s\n", "operation", "seconds", "x scan");
        for (const Measure& m : measures)
            std::printf("  %-58s %9.3f %9.2f\n", m.name.c_str(), m.best, m.best / baseline);
        radar.LoadReportWorkingData(kSign, yearFrom, yearTo, 'B');
        std::printf("a year holds %zu readings in the working table\n", radar.ReportRawData().size());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        rc = 1;
    }
    return rc;
}
