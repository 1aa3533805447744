// Rate of vehicle-reading inserts through the project's database layer, beside the same inserts made
// directly with the engine's object interface in the same run.
//
//   bench_vehicle_inserts [rows] [rounds]     (defaults: 1000000 rows, 2 rounds)
//
// Each measurement inserts the rows into VEHICLES of a fresh database built from the schema, in one
// prepared statement and one transaction, and includes the commit. The methods alternate within each
// round; the best time of each is kept.

#include "workstation/store/Database.h"
#include "workstation/store/RadarData.h"
#include "workstation/store/SqlText.h"

#include <firebird/Interface.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <stdlib.h>

namespace {

const char* const kInsert =
    "INSERT INTO VEHICLES(EX_DEVICE_ID, CAPTURED_TIME, SPEED_LIMIT, SPEED_MIN, SPEED_MAX, SPEED_AVG, SPEED_TREND, "
    "DIRECTION)\n"
    "VALUES(:EX_DEVICE_ID, :CAPTURED_TIME, :SPEED_LIMIT, :SPEED_MIN, :SPEED_MAX, :SPEED_AVG, :SPEED_TREND, "
    ":DIRECTION)";

struct Reading {
    DateTime time;
    int limit, min, max, avg, trend;
    char direction;
};

std::vector<Reading> makeReadings(std::size_t n)
{
    std::vector<Reading> rows;
    rows.reserve(n);
    std::uint32_t seed = 12345;
    auto next = [&seed](int range) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(range));
    };
    const std::int64_t start = DateTime{2024, 1, 1}.toMsecs();
    std::int64_t t = start;
    for (std::size_t i = 0; i < n; ++i) {
        t += 1000 * (1 + next(60));
        const int avg = 20 + next(80);
        const int spread = next(10);
        rows.push_back({DateTime::fromMsecs(t), 50, avg - spread, avg + spread, avg, next(21) - 10,
                        next(2) ? 'A' : 'R'});
    }
    return rows;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

db::ConnectOptions options()
{
    db::ConnectOptions o;
    o.password = DatabasePassword();
    return o;
}

// Through the layer: parameters set by position, or by name as the import does.
void insertWithLayer(db::Attachment& att, const std::vector<Reading>& rows, bool byName)
{
    db::Transaction tra(att);
    db::Statement st(tra, kInsert);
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

// Directly with the engine's interface: the statement's own message description, filled by offset.
void insertDirect(db::Attachment& att, const std::vector<Reading>& rows)
{
    using namespace Firebird;
    IMaster* master = fb_get_master_interface();
    ThrowStatusWrapper status(master->getStatus());
    try {
        ITransaction* tra = att.handle()->startTransaction(&status, 0, nullptr);
        const std::string sql = db::toPositional(kInsert).sql;
        IStatement* stmt = att.handle()->prepare(&status, tra, 0, sql.c_str(), SQL_DIALECT_V6, 0);
        IMessageMetadata* meta = stmt->getInputMetadata(&status);
        std::vector<unsigned char> buffer(meta->getMessageLength(&status), 0);
        unsigned off[8];
        for (unsigned i = 0; i < 8; ++i) {
            off[i] = meta->getOffset(&status, i);
            const unsigned nullOffset = meta->getNullOffset(&status, i);
            std::memset(buffer.data() + nullOffset, 0, sizeof(short));
        }
        const unsigned directionLength = meta->getLength(&status, 7); // CHAR(1) of UTF8: 4 bytes, blank-padded
        unsigned char* b = buffer.data();
        for (const Reading& r : rows) {
            const ISC_LONG device = 1;
            ISC_TIMESTAMP ts;
            ts.timestamp_date = static_cast<ISC_DATE>(r.time.days() + 40587);
            ts.timestamp_time = static_cast<ISC_TIME>(((r.time.hour * 60 + r.time.minute) * 60 + r.time.second) *
                                                      10000 + r.time.msec * 10);
            const ISC_SHORT values[5] = {static_cast<ISC_SHORT>(r.limit), static_cast<ISC_SHORT>(r.min),
                                         static_cast<ISC_SHORT>(r.max), static_cast<ISC_SHORT>(r.avg),
                                         static_cast<ISC_SHORT>(r.trend)};
            std::memcpy(b + off[0], &device, sizeof device);
            std::memcpy(b + off[1], &ts, sizeof ts);
            for (int i = 0; i < 5; ++i)
                std::memcpy(b + off[2 + i], &values[i], sizeof(ISC_SHORT));
            std::memset(b + off[7], ' ', directionLength);
            b[off[7]] = static_cast<unsigned char>(r.direction);
            stmt->execute(&status, tra, meta, b, nullptr, nullptr);
        }
        meta->release();
        stmt->free(&status);
        tra->commit(&status);
    } catch (const FbException& e) {
        char text[1024];
        master->getUtilInterface()->formatStatus(text, sizeof text, e.getStatus());
        status.dispose();
        throw std::runtime_error(text);
    }
    status.dispose();
}

double timeIt(const std::function<void()>& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    const std::size_t rows = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 2;
    std::string folder = (std::filesystem::temp_directory_path() / "velomet-bench-XXXXXX").string();
    if (!::mkdtemp(folder.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    int rc = 0;
    try {
        const std::string schema = readFile(VELOMET_SCHEMA_SQL);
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
                const std::string path = folder + "/bench" + std::to_string(run++) + ".fdb";
                {
                    db::Attachment att = db::Attachment::create(path, options());
                    att.executeScript(schema);
                    const double seconds = timeIt([&] { m.run(att); });
                    std::printf("  round %d  %-36s %8.3f s  %10.0f rows/s\n", round + 1, m.name, seconds,
                                static_cast<double>(rows) / seconds);
                    if (m.best == 0 || seconds < m.best)
                        m.best = seconds;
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
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return rc;
}
