/*
 * ReportDatabaseTest opens a TdmRadar on the schema database at the inherited path and clears
 * HEALTHS and VEHICLES in SetUp, so each test sees only the rows it inserts. Its helpers commit
 * each batch of rows in one transaction through the module's own connection, then build a report
 * from a request or read the period texts the module holds. TearDown drops the module. The PrintTo
 * overloads let failed comparisons of rows and dates print their fields.
 */
#pragma once
// A database module on a database built from the schema, with helpers that store readings and
// health samples.

#include "tests/store/TempDatabase.h"
#include "workstation/store/RadarData.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

// One VEHICLES row. By default it approaches ('A'), has limit 50 and all speeds 0.
struct Reading {
    DateTime time;
    char direction = 'A';
    int limit = 50;
    int min = 0;
    int max = 0;
    int avg = 0;
};

class ReportDatabaseTest : public SchemaDatabaseTest {
protected:
    void SetUp() override
    {
        radar = std::make_unique<velomet::TdmRadar>(path, kTestPassword);
        // An empty creation error means the module opened. ASSERT ends SetUp here, so no later
        // step uses a module that failed to open.
        ASSERT_EQ(radar->CreationError(), "");
        for (const char* table : {"HEALTHS", "VEHICLES"})
            radar->Connection().executeAutoCommit(std::string("delete from ") + table);
    }
    void TearDown() override { radar.reset(); }

    void addReadings(int sign, const std::vector<Reading>& readings)
    {
        // One transaction and one prepared statement serve the whole batch. SPEED_TREND is always
        // stored as 0, and the direction character is bound as a one-character string. Nothing is
        // visible to other connections until the commit.
        velomet::db::Transaction tra(radar->Connection());
        velomet::db::Statement st(tra, "insert into VEHICLES (EX_DEVICE_ID, CAPTURED_TIME, SPEED_LIMIT, SPEED_MIN, "
                                       "SPEED_MAX, SPEED_AVG, SPEED_TREND, DIRECTION) values (?, ?, ?, ?, ?, ?, 0, ?)");
        for (const Reading& r : readings) {
            st.setInt(0u, sign).setDateTime(1u, r.time).setInt(2u, r.limit).setInt(3u, r.min).setInt(4u, r.max);
            st.setInt(5u, r.avg).setString(6u, std::string(1, r.direction)).execute(tra);
        }
        tra.commit();
    }

    void addHealth(int sign, const DateTime& when)
    {
        velomet::db::Transaction tra(radar->Connection());
        // Only the device and the date are set; the other health columns are not bound here.
        velomet::db::Statement st(tra, "insert into HEALTHS (EX_DEVICE_ID, HEALTH_DATE) values (?, ?)");
        st.setInt(0u, sign).setDateTime(1u, when).execute(tra);
        tra.commit();
    }

    // A report of sign `sign` over [from, to) with its raw list of direction `letter`; by default no
    // report runs, only the list.
    std::shared_ptr<velomet::ReportResult> report(int sign, const DateTime& from, const DateTime& to, char letter,
                                                  int type = -1, int dir = velomet::REPORT_DIR_BOTH)
    {
        // The braces fill the request in the order sign, from, to, letter, type, direction. The
        // default type -1 asks for no report figures.
        return radar->CreateReport({sign, from, to, letter, type, dir});
    }

    std::vector<std::string> periods(int rangeType) const
    {
        std::vector<std::string> list;
        // The module fills the list with the period texts it holds for rangeType. Health months
        // must first be refreshed with UpdateAvailableDatabaseHealthPeriods.
        radar->AssignAvailableDatabasePeriods(rangeType, list);
        return list;
    }

    std::unique_ptr<velomet::TdmRadar> radar;
};

// Readable failure messages.
inline void PrintTo(const DateTime& t, std::ostream* os) { *os << t.toString(); }

// In the rows' namespace, where the test framework finds them.
namespace velomet {

// These overloads sit in the rows' namespace so that argument-dependent lookup finds them when a
// comparison fails.
inline void PrintTo(const HourCountRow& r, std::ostream* os)
{
    *os << "{" << r.rHour << ", " << r.rCount << ", " << r.DIRECTION << "}";
}
inline void PrintTo(const DayCountRow& r, std::ostream* os)
{
    *os << "{" << r.rDate.dateText() << ", " << r.rCount << ", " << r.DIRECTION << "}";
}
inline void PrintTo(const HourSpeedRow& r, std::ostream* os)
{
    *os << "{" << r.rDate.dateText() << ", " << r.rHour << ", " << r.SPEED_MIN << ", " << r.SPEED_MAX << ", "
        << r.SPEED_AVG << ", " << r.DIRECTION << "}";
}
inline void PrintTo(const DaySpeedRow& r, std::ostream* os)
{
    *os << "{" << r.rDate.dateText() << ", " << r.SPEED_MIN << ", " << r.SPEED_MAX << ", " << r.SPEED_AVG << ", "
        << r.DIRECTION << "}";
}
inline void PrintTo(const PercentileRow& r, std::ostream* os)
{
    *os << "{" << r.VALSPEED << ", " << r.VALPCT << ", " << r.VALDIR << "}";
}

} // namespace velomet
