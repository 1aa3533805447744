/*
 * Exercises the database layer's Attachment, Transaction, Statement, ResultSet and Row wrappers
 * against one database built from the project schema for the whole suite. The fixture attaches
 * once, adds a scratch table T_TYPES with a column of each converted type, and empties that table
 * before each test. Each test opens its own transactions, which roll back when destroyed
 * uncommitted, so only executeAutoCommit and commit leave rows behind. The cases cover conversions
 * and their range checks, NULL reading, named and positional parameters, forward and scrollable
 * cursors, handle release, per-connection working tables and engine error messages. A last test
 * checks how prepareEnvironment sets up the engine's lock folder.
 */
#include "tests/store/TempDatabase.h"

#include "workstation/store/Database.h"

#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>

using namespace velomet;

namespace {

// The suite's database, with a scratch table of every type the layer converts.
class DatabaseTest : public SchemaDatabaseTest {
protected:
    // Builds the shared schema database first, then keeps one attachment open for the suite; the
    // scratch table is created with auto-commit so every later transaction sees it.
    static void SetUpTestSuite()
    {
        SchemaDatabaseTest::SetUpTestSuite();
        att = new db::Attachment(db::Attachment::attach(path, testOptions()));
        att->executeAutoCommit("create table T_TYPES (K integer, I smallint, L integer, B bigint, N numeric(9,2), "
                               "F float, D double precision, C char(3), V varchar(10), TS timestamp, DT date, "
                               "TM time, BL blob sub_type text)");
    }
    // The attachment is closed before the base class deletes the folder that holds the database
    // file.
    static void TearDownTestSuite()
    {
        delete att;
        att = nullptr;
        SchemaDatabaseTest::TearDownTestSuite();
    }
    // Removes rows committed by earlier tests, so each test starts with an empty T_TYPES.
    void SetUp() override { att->executeAutoCommit("delete from T_TYPES"); }

    // Runs a one-row query such as a count in its own transaction and returns its first column as
    // an int; executeReturning fits because a count always yields one row.
    static int count(const char* sql)
    {
        db::Transaction tra(*att);
        db::Statement st(tra, sql);
        return st.executeReturning(tra).getInt(0);
    }

    static inline db::Attachment* att = nullptr;
};

TEST_F(DatabaseTest, EngineErrorsCarryTheEngineMessage)
{
    db::Transaction tra(*att);
    try {
        // Preparation alone fails, so the error comes from the Statement constructor, before any
        // execution.
        db::Statement st(tra, "select * from NO_SUCH_TABLE");
        FAIL() << "prepared a statement on a missing table";
    } catch (const db::Error& e) {
        EXPECT_NE(std::string(e.what()).find("Table unknown"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("NO_SUCH_TABLE"), std::string::npos) << e.what();
        // Besides the text, the error keeps the engine's status codes.
        EXPECT_FALSE(e.codes().empty());
    }
}

TEST_F(DatabaseTest, FailedAttachNamesTheFileButNotThePassword)
{
    db::ConnectOptions o;
    o.password = "Secret-Pw-4711";
    // A file in the suite's folder that was never created.
    const std::string missing = *folder / "missing.fdb";
    try {
        db::Attachment::attach(missing, o);
        FAIL() << "attached a missing file";
    } catch (const db::Error& e) {
        const std::string msg = e.what();
        EXPECT_NE(msg.find(missing), std::string::npos) << msg;
        // The password from the options must not be copied into the message.
        EXPECT_EQ(msg.find("Secret-Pw-4711"), std::string::npos) << msg;
    }
}

TEST_F(DatabaseTest, APathNamingAHostNeverReachesAServer)
{
    try {
        // A host prefix before the path would name a server; the layer's own short refusal text is
        // expected, with nothing added.
        db::Attachment::attach("127.0.0.1:" + path, testOptions());
        FAIL() << "attached through a server";
    } catch (const db::Error& e) {
        EXPECT_EQ(std::string(e.what()), "unavailable database"); // refused in process, no network request
    }
}

TEST_F(DatabaseTest, ValuesRoundTripThroughEveryType)
{
    // The last millisecond of a leap day checks day validation and the sub-second part at once.
    const DateTime when{2024, 2, 29, 23, 59, 59, 999};
    {
        db::Transaction tra(*att);
        db::Statement st(tra, "insert into T_TYPES (K, I, L, B, N, F, D, C, V, TS, DT, TM, BL) "
                              "values (:K, :I, :L, :B, :N, :F, :D, :C, :V, :TS, :DT, :TM, :BL)");
        st.setInt("K", 1)
            .setInt("I", -32768)
            .setInt("L", 2147483647)
            .setInt("B", -9000000000LL)
            .setDouble("N", 12.345) // rounds to the column's two decimals
            .setDouble("F", 12.5)
            .setDouble("D", 0.1)
            .setString("C", "A")
            .setString("V", "Dernière") // 8 characters, 9 bytes
            .setDateTime("TS", when)
            .setDateTime("DT", when)
            .setDateTime("TM", when)
            .setNull("BL");
        st.execute(tra);
        tra.commit();
    }
    db::Transaction tra(*att, db::Transaction::Mode::ReadOnly);
    db::Statement st(tra, "select I, L, B, N, F, D, C, V, TS, DT, TM from T_TYPES where K = 1");
    db::ResultSet rs = st.open(tra);
    ASSERT_TRUE(rs.fetch());
    EXPECT_EQ(rs.getInt("I"), -32768);
    EXPECT_EQ(rs.getInt("l"), 2147483647); // names ignore letter case
    EXPECT_EQ(rs.getInt64("B"), -9000000000LL);
    EXPECT_THROW(rs.getInt("B"), db::Error); // does not fit 32 bits
    // 12.345 was stored rounded to two decimals, so N reads 12.35 as a double and as text, and 12
    // as the nearest int.
    EXPECT_DOUBLE_EQ(rs.getDouble("N"), 12.35);
    EXPECT_EQ(rs.getString("N"), "12.35");
    EXPECT_EQ(rs.getInt("N"), 12);
    EXPECT_EQ(rs.getDouble("F"), 12.5);
    EXPECT_EQ(rs.getInt("F"), 13); // nearest, half away from zero
    EXPECT_EQ(rs.getDouble("D"), 0.1);
    EXPECT_EQ(rs.getString("C"), "A"); // CHAR padding removed
    EXPECT_EQ(rs.getString("V"), "Dernière");
    EXPECT_EQ(rs.getDateTime("TS"), when);
    // A DATE column reads back with a zero time, and a TIME column as its time on the fixed base
    // day shown.
    EXPECT_EQ(rs.getDateTime("DT"), (DateTime{2024, 2, 29}));
    EXPECT_EQ(rs.getDateTime("TM"), (DateTime{1899, 12, 30, 23, 59, 59, 999}));
    EXPECT_EQ(rs.getString("TS"), "2024-02-29 23:59:59.999");
    EXPECT_EQ(rs.getString("DT"), "2024-02-29");
    // Text is not converted into a date and time, and an unknown column name raises an error
    // instead of reading as NULL.
    EXPECT_THROW(rs.getDateTime("V"), db::Error);
    EXPECT_THROW(rs.getInt("NO_SUCH_COLUMN"), db::Error);
    EXPECT_FALSE(rs.fetch());
}

TEST_F(DatabaseTest, NullReadsAsZeroEmptyTextAndTheZeroDateTime)
{
    // Only K is set, so every other column is NULL.
    att->executeAutoCommit("insert into T_TYPES (K) values (2)");
    db::Transaction tra(*att);
    db::Statement st(tra, "select * from T_TYPES where K = 2");
    db::ResultSet rs = st.open(tra);
    ASSERT_TRUE(rs.fetch());
    // Every NULL reads as empty text; date and time columns also read as DateTime::zero(), numeric
    // columns as 0, and text columns are checked only as text.
    for (const char* col : {"I", "L", "B", "N", "F", "D", "C", "V", "TS", "DT", "TM", "BL"}) {
        SCOPED_TRACE(col);
        EXPECT_TRUE(rs.isNull(col));
        EXPECT_EQ(rs.getString(col), "");
        if (std::string(col) == "TS" || std::string(col) == "DT" || std::string(col) == "TM") {
            EXPECT_EQ(rs.getDateTime(col), DateTime::zero());
        } else if (std::string(col) != "C" && std::string(col) != "V" && std::string(col) != "BL") {
            EXPECT_EQ(rs.getInt64(col), 0);
            EXPECT_EQ(rs.getDouble(col), 0.0);
        }
    }
    EXPECT_FALSE(rs.isNull("K"));
}

TEST_F(DatabaseTest, TextBlobsAreReadWhole)
{
    // The value is inserted as a literal, so only the read goes through the blob path; getString
    // must return all 10000 characters.
    att->executeAutoCommit("insert into T_TYPES (K, BL) values (3, '" + std::string(10000, 'y') + "')");
    db::Transaction tra(*att);
    db::Statement st(tra, "select BL from T_TYPES where K = 3");
    const db::Row row = st.executeReturning(tra);
    EXPECT_EQ(row.getString(0), std::string(10000, 'y'));
}

TEST_F(DatabaseTest, ValuesThatDoNotFitTheParameterAreRefused)
{
    db::Transaction tra(*att);
    // Parameter types come from the prepared statement: 0 is INTEGER, 1 SMALLINT, 2 VARCHAR(10)
    // and 3 TIMESTAMP. The refused setters below leave the statement usable for the insert that
    // follows.
    db::Statement st(tra, "insert into T_TYPES (K, I, V, TS) values (?, ?, ?, ?)");
    EXPECT_THROW(st.setInt(1, 32768), db::Error);                 // SMALLINT range
    EXPECT_THROW(st.setString(0, "12"), db::Error);               // text into INTEGER
    EXPECT_THROW(st.setDateTime(2, DateTime{2024, 1, 1}), db::Error); // date into VARCHAR
    EXPECT_THROW(st.setDateTime(3, DateTime{2024, 2, 30}), db::Error); // no such day
    EXPECT_THROW(st.setString(2, std::string(41, 'a')), db::Error); // longer than 10 characters in bytes
    EXPECT_THROW(st.setInt(4, 1), db::Error);                     // no fifth parameter
    EXPECT_THROW(st.setInt("K", 1), db::Error);                   // positional parameters have no name

    // Eleven characters fit the parameter's bytes but not the column: the engine refuses them.
    st.setInt(0, 4).setString(2, std::string(11, 'a'));
    try {
        // This value passed the layer's byte check, so the failure comes from the engine at
        // execution and carries its message.
        st.execute(tra);
        FAIL() << "stored 11 characters into varchar(10)";
    } catch (const db::Error& e) {
        EXPECT_NE(std::string(e.what()).find("string right truncation"), std::string::npos) << e.what();
    }
}

TEST_F(DatabaseTest, ANameUsedTwiceTakesOneValue)
{
    db::Transaction tra(*att);
    // Names match regardless of letter case, so :X and :x are one parameter, set once; the row
    // gets K = 5 and L = 5 + 1.
    db::Statement ins(tra, "insert into T_TYPES (K, L) values (:X, :x + 1)");
    ins.setInt("X", 5).execute(tra);
    db::Statement sel(tra, "select L from T_TYPES where K = :K");
    // The lowercase "k" finds :K, and the inserted row reads 6.
    EXPECT_EQ(sel.setInt("k", 5).executeReturning(tra).getInt(0), 6);
    EXPECT_THROW(sel.setInt("NOPE", 1), db::Error);
}

TEST_F(DatabaseTest, SingletonWithoutRowIsAnError)
{
    db::Transaction tra(*att);
    db::Statement st(tra, "select K from T_TYPES where K = -1");
    EXPECT_THROW(st.executeReturning(tra), db::Error); // a lookup that may find nothing uses a cursor
}

TEST_F(DatabaseTest, TransactionRollsBackWhenDestroyedActive)
{
    {
        db::Transaction tra(*att);
        // The transaction leaves this scope still active, so its destructor rolls back the insert
        // of 10.
        db::Statement(tra, "insert into T_TYPES (K) values (10)").execute(tra);
    }
    {
        db::Transaction tra(*att);
        db::Statement(tra, "insert into T_TYPES (K) values (11)").execute(tra);
        tra.commit();
        // After commit the transaction is inactive, so its destructor has nothing to roll back.
        EXPECT_FALSE(tra.active());
    }
    EXPECT_EQ(count("select count(*) from T_TYPES where K = 10"), 0);
    EXPECT_EQ(count("select count(*) from T_TYPES where K = 11"), 1);
}

TEST_F(DatabaseTest, CursorReadsEveryRowThenReadsNull)
{
    for (int k = 20; k < 25; ++k)
        att->executeAutoCommit("insert into T_TYPES (K, L) values (" + std::to_string(k) + ", 7)");
    db::Transaction tra(*att);
    db::Statement st(tra, "select K, L from T_TYPES where K >= ? order by K");
    st.setInt(0, 20);
    db::ResultSet rs = st.open(tra);
    int expected = 20;
    while (rs.fetch())
        EXPECT_EQ(rs.getInt(0), expected++);
    EXPECT_EQ(expected, 25);
    // After the last row the forward cursor closes itself, and a column read then is NULL and
    // reads as 0.
    EXPECT_FALSE(rs.isOpen());
    EXPECT_TRUE(rs.isNull(1));
    EXPECT_EQ(rs.getInt(1), 0);
}

TEST_F(DatabaseTest, ScrollableCursorReadsRowsByPositionInAnyOrder)
{
    for (int k = 20; k < 25; ++k)
        att->executeAutoCommit("insert into T_TYPES (K) values (" + std::to_string(k) + ")");
    db::Transaction tra(*att, db::Transaction::Mode::ReadOnly);
    db::Statement st(tra, "select K from T_TYPES order by K");
    db::ResultSet rs = st.openScrollable(tra);

    struct Step {
        const char* move; // "at" or "next"
        std::uint64_t index;
        int expected; // -1: no row
    };
    // Positions count from 0: "at 3" reads 23, and "next" moves to 24 and then past the end. "at
    // 5", one past the last of five rows, finds nothing, as does "at 1<<20", without closing the
    // cursor.
    const Step steps[] = {
        {"at", 3, 23}, {"next", 0, 24}, {"next", 0, -1}, {"at", 0, 20}, {"next", 0, 21},
        {"at", 5, -1}, {"at", 4, 24}, {"at", 1u << 20, -1}, {"at", 2, 22},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.move) + " " + std::to_string(s.index));
        const bool found = std::string(s.move) == "at" ? rs.fetchAt(s.index) : rs.fetch();
        EXPECT_EQ(found, s.expected >= 0);
        if (found) {
            EXPECT_EQ(rs.getInt(0), s.expected);
        }
        EXPECT_TRUE(rs.isOpen()); // a scrollable cursor stays open past its last row
    }
    // An index of 2^40 raises an error, whereas 2^20 above only reported no row.
    EXPECT_THROW(rs.fetchAt(std::uint64_t{1} << 40), db::Error);

    db::Statement forward(tra, "select K from T_TYPES");
    db::ResultSet plain = forward.open(tra);
    // fetchAt needs a cursor from openScrollable; on a forward cursor it throws.
    EXPECT_THROW(plain.fetchAt(0), db::Error);
}

// Statements, cursors and transactions release their engine handles on every path, failures included:
// the engine's own list of this connection's statements does not grow.
TEST_F(DatabaseTest, HandlesAreReleasedOnEveryPath)
{
    // The count's own statement and transaction appear in both the before and after readings, so
    // they cancel out of the comparison.
    auto statements = [] {
        return count("select count(*) from MON$STATEMENTS where MON$ATTACHMENT_ID = CURRENT_CONNECTION");
    };
    auto transactions = [] {
        return count("select count(*) from MON$TRANSACTIONS where MON$ATTACHMENT_ID = CURRENT_CONNECTION");
    };
    const int statementsBefore = statements();
    const int transactionsBefore = transactions();
    for (int i = 0; i < 50; ++i) {
        db::Transaction tra(*att);
        // A failed prepare must still release the statement handle it allocated.
        EXPECT_THROW(db::Statement(tra, "select * from NO_SUCH_TABLE"), db::Error);
        db::Statement st(tra, "select RDB$RELATION_NAME from RDB$RELATIONS");
        db::ResultSet rs = st.open(tra);
        ASSERT_TRUE(rs.fetch()); // left open: the destructors close it
        db::Statement ins(tra, "insert into T_TYPES (K, I) values (?, ?)");
        ins.setInt(0, 100).setInt(1, 1);
        ins.execute(tra);
        // A refused parameter must leave the statement releasable; the uncommitted transaction
        // then rolls back at the end of the iteration.
        EXPECT_THROW(ins.setInt(1, 1 << 20), db::Error);
    }
    EXPECT_EQ(statements(), statementsBefore);
    EXPECT_EQ(transactions(), transactionsBefore);
    EXPECT_EQ(count("select count(*) from T_TYPES where K = 100"), 0); // every loop rolled back
}

TEST_F(DatabaseTest, WorkingTablesKeepRowsAcrossCommitsAndArePrivateToTheConnection)
{
    // A second, independent connection to the same file.
    db::Attachment other = db::Attachment::attach(path, testOptions());
    // Rows are inserted with auto-commit, so only the connection, not transaction visibility, can
    // hide them from the other attachment; mixed letter case shows that unquoted table names
    // ignore it.
    att->executeAutoCommit("insert into TEMP_RPT_DATA values ('2024-01-01 10:00:00', 50, 60, 40, 55, 'A')");
    att->executeAutoCommit("insert into temp_pct_range values (1, 2, 'A')");
    EXPECT_EQ(count("select count(*) from TEMP_RPT_DATA"), 1);
    EXPECT_EQ(count("select count(*) from TEMP_PCT_RANGE"), 1);
    {
        db::Transaction tra(other);
        db::Statement st(tra, "select (select count(*) from TEMP_RPT_DATA) + (select count(*) from temp_pct_range) "
                              "from RDB$DATABASE");
        // The other connection sees no rows in either table, although they are committed.
        EXPECT_EQ(st.executeReturning(tra).getInt(0), 0);
    }
    // Working tables keep rows across commits and SetUp clears only T_TYPES, so they are emptied
    // here.
    att->executeAutoCommit("delete from TEMP_RPT_DATA");
    att->executeAutoCommit("delete from temp_pct_range");
}

TEST_F(DatabaseTest, SchemaHoldsEveryTable)
{
    // Each name is looked up in the system catalogue, which stores unquoted names in upper case.
    for (const char* table : {"DEVICES", "VEHICLES", "HEALTHS", "IMPORTED_LOGS", "TEMP_RPT_DATA", "TEMP_PCT_RANGE"}) {
        db::Transaction tra(*att);
        db::Statement st(tra, "select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = :NAME");
        EXPECT_EQ(st.setString("NAME", table).executeReturning(tra).getInt(0), 1) << table;
    }
}

// The extremes of what the log import stores, through its own statements: every value comes back as it
// went in (alarm words and the light reading reach 65535, the display count after its reduction 6553).
TEST_F(DatabaseTest, ReadingColumnsHoldTheExtremesOfTheLogRecords)
{
    struct HealthCase {
        int alarms, displayCount, ldr, temp;
        double volts;
    };
    // Each case gives both alarm words the same value; 65535 and 65.535 V test the top of the
    // ranges, and -50 and 75 the temperature ends.
    const HealthCase healths[] = {{0, 0, 0, -50, 0.0}, {65535, 3600, 65535, 75, 65.535}, {65535, 6553, 1, 0, 12.345}};
    struct SpeedCase {
        int speed, trend;
        const char* direction;
        DateTime when;
    };
    // Speed and trend reach the bounds of an unsigned and a signed byte, and the time stamps lie
    // at the extreme years.
    const SpeedCase speeds[] = {{0, -128, "A", DateTime{1, 1, 1}}, {255, 127, "R", DateTime{9999, 12, 31, 23, 59, 59}}};
    // The reads below filter by this device id, so only rows inserted here come back.
    constexpr int sign = -77;

    db::Transaction tra(*att);
    db::Statement health(tra, "INSERT INTO HEALTHS(EX_DEVICE_ID, HEALTH_DATE, OP_ALARMS, HW_ALARMS, DISPLAY_COUNT, "
                              "ADC_REF, ADC_VBATT, ADC_5V0, ADC_3V8, ADC_3V3, ADC_P10, ADC_LDR, ADC_TEMP)"
                              "VALUES(:EX_DEVICE_ID, :HEALTH_DATE, :OP_ALARMS, :HW_ALARMS, :DISPLAY_COUNT, "
                              ":ADC_REF, :ADC_VBATT, :ADC_5V0, :ADC_3V8, :ADC_3V3, :ADC_P10, :ADC_LDR, :ADC_TEMP)");
    for (std::size_t i = 0; i < std::size(healths); ++i) {
        const HealthCase& c = healths[i];
        // The hour field grows with i, so ordering by HEALTH_DATE returns the rows in insertion
        // order.
        health.setInt("EX_DEVICE_ID", sign).setDateTime("HEALTH_DATE", DateTime{2024, 1, 1, static_cast<int>(i)});
        health.setInt("OP_ALARMS", c.alarms).setInt("HW_ALARMS", c.alarms).setInt("DISPLAY_COUNT", c.displayCount);
        for (const char* adc : {"ADC_REF", "ADC_VBATT", "ADC_5V0", "ADC_3V8", "ADC_3V3", "ADC_P10"})
            health.setDouble(adc, c.volts);
        health.setInt("ADC_LDR", c.ldr).setInt("ADC_TEMP", c.temp).execute(tra);
    }
    db::Statement vehicle(tra, "INSERT INTO VEHICLES(EX_DEVICE_ID, CAPTURED_TIME, SPEED_LIMIT, SPEED_MIN, SPEED_MAX, "
                               "SPEED_AVG, SPEED_TREND, DIRECTION)"
                               "VALUES(:EX_DEVICE_ID, :CAPTURED_TIME, :SPEED_LIMIT, :SPEED_MIN, :SPEED_MAX, "
                               ":SPEED_AVG, :SPEED_TREND, :DIRECTION)");
    for (const SpeedCase& c : speeds) {
        vehicle.setInt("EX_DEVICE_ID", sign).setDateTime("CAPTURED_TIME", c.when);
        for (const char* column : {"SPEED_LIMIT", "SPEED_MIN", "SPEED_MAX", "SPEED_AVG"})
            vehicle.setInt(column, c.speed);
        vehicle.setInt("SPEED_TREND", c.trend).setString("DIRECTION", c.direction).execute(tra);
    }
    // 245 'n' plus the 10-character suffix gives 255 characters.
    const std::string longestName = std::string(255 - 10, 'n') + "_speed.log"; // the longest file name
    db::Statement imported(tra, "INSERT INTO IMPORTED_LOGS(FILENAME) VALUES(:AFile)");
    imported.setString("AFile", longestName).execute(tra);

    {
        db::Statement st(tra, "select * from HEALTHS where EX_DEVICE_ID = ? order by HEALTH_DATE");
        db::ResultSet rs = st.setInt(0, sign).open(tra);
        for (const HealthCase& c : healths) {
            ASSERT_TRUE(rs.fetch());
            EXPECT_EQ(rs.getInt("OP_ALARMS"), c.alarms);
            EXPECT_EQ(rs.getInt("HW_ALARMS"), c.alarms);
            EXPECT_EQ(rs.getInt("DISPLAY_COUNT"), c.displayCount);
            EXPECT_EQ(rs.getDouble("ADC_REF"), c.volts);
            EXPECT_EQ(rs.getDouble("ADC_P10"), c.volts);
            // ADC_VBATT holds single precision, so 65.535 only matches after both sides are
            // narrowed to float.
            EXPECT_EQ(static_cast<float>(rs.getDouble("ADC_VBATT")), static_cast<float>(c.volts)); // single
            EXPECT_EQ(rs.getInt("ADC_LDR"), c.ldr);
            EXPECT_EQ(rs.getInt("ADC_TEMP"), c.temp);
        }
        EXPECT_FALSE(rs.fetch());
    }
    {
        db::Statement st(tra, "select * from VEHICLES where EX_DEVICE_ID = ? order by CAPTURED_TIME");
        db::ResultSet rs = st.setInt(0, sign).open(tra);
        for (const SpeedCase& c : speeds) {
            ASSERT_TRUE(rs.fetch());
            EXPECT_EQ(rs.getDateTime("CAPTURED_TIME"), c.when);
            for (const char* column : {"SPEED_LIMIT", "SPEED_MIN", "SPEED_MAX", "SPEED_AVG"})
                EXPECT_EQ(rs.getInt(column), c.speed) << column;
            EXPECT_EQ(rs.getInt("SPEED_TREND"), c.trend);
            EXPECT_EQ(rs.getString("DIRECTION"), c.direction);
        }
        EXPECT_FALSE(rs.fetch());
    }
    db::Statement found(tra, "SELECT FILENAME FROM IMPORTED_LOGS WHERE FILENAME = :AFile");
    // An equality lookup that returns the name proves it was stored without truncation.
    EXPECT_EQ(found.setString("AFile", longestName).executeReturning(tra).getString(0), longestName);
    // Rolled back at the end of the scope.
}

TEST(LockFolder, IsAPrivateFolderOfTheUser)
{
    TempDir run;
    const std::string expected = run / "firebird";
    ScopedEnv runtime("XDG_RUNTIME_DIR", run.path().string());
    ScopedEnv lock("FIREBIRD_LOCK", std::nullopt);

    // Both passes expect FIREBIRD_LOCK to name the runtime folder's firebird subfolder, as a
    // directory open only to its owner.
    for (mode_t existing : {mode_t(0), mode_t(0755)}) { // created, then found too open and restricted
        if (existing)
            ::chmod(expected.c_str(), existing);
        ::unsetenv("FIREBIRD_LOCK");
        // Sets FIREBIRD_LOCK only when it is unset, which is why each pass clears it first.
        db::prepareEnvironment();
        ASSERT_NE(std::getenv("FIREBIRD_LOCK"), nullptr);
        EXPECT_EQ(std::string(std::getenv("FIREBIRD_LOCK")), expected);
        struct stat s {};
        ASSERT_EQ(::stat(expected.c_str(), &s), 0);
        EXPECT_TRUE(S_ISDIR(s.st_mode));
        EXPECT_EQ(s.st_mode & 0777, 0700u);
    }

    ::setenv("FIREBIRD_LOCK", "/somewhere/else", 1); // a value already set is kept
    db::prepareEnvironment();
    EXPECT_EQ(std::string(std::getenv("FIREBIRD_LOCK")), "/somewhere/else");
}

} // namespace
