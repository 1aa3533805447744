// Rate of vehicle-reading inserts through the project's database layer, beside the same inserts made
// directly with the engine's object interface in the same run.
//
//   bench_vehicle_inserts [rows] [rounds]     (defaults: 1000000 rows, 2 rounds)
//
// Each measurement inserts the rows into VEHICLES of a fresh database built from the schema, in one
// prepared statement and one transaction, and includes the commit. The methods alternate within each
// round; the best time of each is kept.

#include "BenchDatabase.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace velomet;

namespace {

using bench::Reading;

std::vector<Reading> makeReadings(std::size_t n)
{
    std::vector<Reading> rows;
    rows.reserve(n);
    bench::ReadingSequence source;
    for (std::size_t i = 0; i < n; ++i)
        rows.push_back(source.next());
    return rows;
}

// Through the layer: parameters set by position, or by name as the import does.
void insertWithLayer(db::Attachment& att, const std::vector<Reading>& rows, bool byName)
{
    db::Transaction tra(att);
    db::Statement st(tra, bench::kVehicleInsert);
    for (const Reading& r : rows) {
        if (byName) {
            st.setInt("EX_DEVICE_ID", 1)
                .setDateTime("CAPTURED_TIME", r.time)
                .setInt("SPEED_LIMIT", r.limit)
                .setInt("SPEED_MIN", r.min)
                .setInt("SPEED_MAX", r.max)
                .setInt("SPEED_AVG", r.avg)
                .setInt("SPEED_TREND", r.trend)
                .setString("DIRECTION", r.direction == 'A' ? "A" : "R");
        } else {
            st.setInt(0, 1)
                .setDateTime(1, r.time)
                .setInt(2, r.limit)
                .setInt(3, r.min)
                .setInt(4, r.max)
                .setInt(5, r.avg)
                .setInt(6, r.trend)
                .setString(7, r.direction == 'A' ? "A" : "R");
        }
        st.execute(tra);
    }
    tra.commit();
}

// Directly with the engine's interface.
void insertDirect(db::Attachment& att, const std::vector<Reading>& rows)
{
    std::size_t i = 0;
    bench::insertDirect(att, rows.size(), [&]() -> const Reading& { return rows[i++]; });
}

} // namespace

int main(int argc, char** argv)
{
    const std::size_t rows = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 2;
    int rc = 0;
    try {
        const testsupport::TempDir folder;
        const std::string schema = testsupport::readFile(VELOMET_SCHEMA_SQL);
        const std::vector<Reading> readings = makeReadings(rows);
        std::printf("%zu vehicle readings per insert run, one transaction, %d round(s)\n", rows, rounds);

        struct Method {
            const char* name;
            std::function<void(db::Attachment&)> run;
            double best = 0;
        };
        Method methods[] = {
            {"direct engine interface (baseline)", [&](db::Attachment& a) { insertDirect(a, readings); }},
            {"layer, parameters by position", [&](db::Attachment& a) { insertWithLayer(a, readings, false); }},
            {"layer, parameters by name", [&](db::Attachment& a) { insertWithLayer(a, readings, true); }},
        };
        int run = 0;
        for (int round = 0; round < rounds; ++round) {
            for (int k = 0; k < 3; ++k) {
                Method& m = methods[round % 2 == 0 ? k : 2 - k]; // alternate the order between rounds
                const std::string path = folder / ("bench" + std::to_string(run++) + ".fdb");
                {
                    db::Attachment att = bench::createDatabase(path, schema);
                    const double seconds = bench::timeIt([&] { m.run(att); });
                    std::printf("  round %d  %-36s %8.3f s  %10.0f rows/s\n", round + 1, m.name, seconds,
                                static_cast<double>(rows) / seconds);
                    bench::keepBest(m.best, seconds);
                }
                std::filesystem::remove(path);
            }
        }
        std::printf("best of each:\n");
        for (const Method& m : methods)
            std::printf("  %-36s %10.0f rows/s  %+6.1f %% time against the baseline\n", m.name,
                        static_cast<double>(rows) / m.best, 100.0 * (m.best / methods[0].best - 1.0));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        rc = 1;
    }
    return rc;
}
