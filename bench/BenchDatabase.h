#pragma once
// Database helpers shared by the benchmark programs: connection, fresh and template databases,
// readings inserted through the layer or directly through the engine's object interface.

#include "BenchSupport.h"

#include "tests/common/TestSupport.h"
#include "workstation/store/Database.h"
#include "workstation/store/RadarData.h"
#include "workstation/store/SqlText.h"

#include <firebird/Interface.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

inline const char* const kVehicleInsert =
    "INSERT INTO VEHICLES(EX_DEVICE_ID, CAPTURED_TIME, SPEED_LIMIT, SPEED_MIN, SPEED_MAX, SPEED_AVG, SPEED_TREND, "
    "DIRECTION)\n"
    "VALUES(:EX_DEVICE_ID, :CAPTURED_TIME, :SPEED_LIMIT, :SPEED_MIN, :SPEED_MAX, :SPEED_AVG, :SPEED_TREND, "
    ":DIRECTION)";

// Connection options with the password of the settings.
inline velomet::db::ConnectOptions connectOptions()
{
    velomet::db::ConnectOptions o;
    o.password = velomet::DatabasePassword();
    return o;
}

// A new database at `path` built by the schema script `schemaSql` (its text), left attached.
inline velomet::db::Attachment createDatabase(const std::string& path, const std::string& schemaSql)
{
    velomet::db::Attachment att = velomet::db::Attachment::create(path, connectOptions());
    att.executeScript(schemaSql);
    return att;
}

// A writable copy of the template database at `path`.
inline void copyTemplate(const std::string& templatePath, const std::string& path)
{
    std::filesystem::copy_file(templatePath, path);
    std::filesystem::permissions(path, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
}

// `count` pseudo-random readings of the signs `firstSign`..`lastSign` in turn, evenly spread over
// [from, to) to the second, in one transaction through the layer.
inline void insertSpread(velomet::db::Attachment& att, std::size_t count, const DateTime& from, const DateTime& to,
                         int firstSign, int lastSign, std::uint32_t seed)
{
    const std::int64_t start = from.toMsecs();
    const std::int64_t span = to.toMsecs() - start;
    RandomReadings random(seed);
    velomet::db::Transaction tra(att);
    velomet::db::Statement st(tra, "INSERT INTO VEHICLES(EX_DEVICE_ID, CAPTURED_TIME, SPEED_LIMIT, SPEED_MIN, "
                                   "SPEED_MAX, SPEED_AVG, SPEED_TREND, DIRECTION) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    for (std::size_t i = 0; i < count; ++i) {
        const std::int64_t t = start + static_cast<std::int64_t>(static_cast<double>(span) * i / count);
        const Reading r = random.at(DateTime::fromMsecs(t / 1000 * 1000));
        st.setInt(0u, firstSign + static_cast<int>(i % static_cast<std::size_t>(lastSign - firstSign + 1)))
            .setDateTime(1u, r.time)
            .setInt(2u, r.limit)
            .setInt(3u, r.min)
            .setInt(4u, r.max)
            .setInt(5u, r.avg)
            .setInt(6u, r.trend)
            .setString(7u, r.direction == 'A' ? "A" : "R")
            .execute(tra);
    }
    tra.commit();
}

// Health samples of one sign every 10 minutes over [from, to), in one transaction through the layer.
inline void insertHealthSamples(velomet::db::Attachment& att, int sign, const DateTime& from, const DateTime& to)
{
    velomet::db::Transaction tra(att);
    velomet::db::Statement st(tra, "INSERT INTO HEALTHS (EX_DEVICE_ID, HEALTH_DATE, DISPLAY_COUNT, ADC_VBATT, ADC_LDR, "
                                   "ADC_TEMP) VALUES (?, ?, ?, ?, ?, ?)");
    int i = 0;
    for (std::int64_t t = from.toMsecs(); t < to.toMsecs(); t += 600'000, ++i)
        st.setInt(0u, sign)
            .setDateTime(1u, DateTime::fromMsecs(t))
            .setInt(2u, i % 500)
            .setDouble(3u, 12.0 + (i % 20) / 10.0)
            .setDouble(4u, i % 3000)
            .setDouble(5u, 15.5)
            .execute(tra);
    tra.commit();
}

// `n` readings of sign 1 from `next()` inserted directly with the engine's interface: the statement's
// own message description, filled by offset; one transaction, committed.
template <class Next>
void insertDirect(velomet::db::Attachment& att, std::size_t n, Next&& next)
{
    using namespace Firebird;
    IMaster* master = fb_get_master_interface();
    ThrowStatusWrapper status(master->getStatus());
    try {
        ITransaction* tra = att.handle()->startTransaction(&status, 0, nullptr);
        const std::string sql = velomet::db::toPositional(kVehicleInsert).sql;
        IStatement* stmt = att.handle()->prepare(&status, tra, 0, sql.c_str(), SQL_DIALECT_V6, 0);
        IMessageMetadata* meta = stmt->getInputMetadata(&status);
        std::vector<unsigned char> buffer(meta->getMessageLength(&status), 0);
        unsigned off[8];
        for (unsigned i = 0; i < 8; ++i) {
            off[i] = meta->getOffset(&status, i);
            std::memset(buffer.data() + meta->getNullOffset(&status, i), 0, sizeof(short));
        }
        const unsigned directionLength = meta->getLength(&status, 7); // CHAR(1) of UTF8: 4 bytes, blank-padded
        unsigned char* b = buffer.data();
        for (std::size_t row = 0; row < n; ++row) {
            const Reading& r = next();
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

} // namespace bench
