/*
 * Stores the readings of one sign in a single transaction, through one prepared insert per reading
 * kind. InsertOf<Reading> gives each kind its SQL text, its parameter names in binding order, and
 * Bind, which sets every parameter but the first. The constructor resolves those names to
 * positions once and sets the first, the sign's id, once for all inserts. RecordImportedLog adds
 * the file name in the same transaction, so Commit keeps both and Rollback or destruction drops
 * both.
 */
#include "workstation/store/LogReadings.h"

#include <array>
#include <string_view>

namespace velomet {

namespace {

const char* const kSqlRecordImportedLog = "INSERT INTO IMPORTED_LOGS(FILENAME) VALUES(:AFile)";

// Position of a named parameter of a prepared statement, looked up once.
unsigned paramIndex(const db::Statement& st, std::string_view name)
{
    // Names compare exactly, unlike Statement's by-name setters, which ignore ASCII case; a
    // missing name throws db::Error.
    const auto& params = st.params();
    for (unsigned i = 0; i < params.size(); ++i)
        if (params[i].name == name)
            return i;
    throw db::Error("the statement has no parameter " + std::string(name));
}

// The insert of each kind of reading: its text, its parameters (the sign first), and how a reading
// sets them.
template <class Reading> struct InsertOf;

template <> struct InsertOf<HealthReading> {
    static constexpr const char* Sql = "INSERT INTO HEALTHS(EX_DEVICE_ID, HEALTH_DATE, OP_ALARMS, HW_ALARMS, DISPLAY_COUNT, \n"
                                       "ADC_REF, ADC_VBATT, ADC_5V0, ADC_3V8, ADC_3V3, ADC_P10, ADC_LDR, ADC_TEMP)\n"
                                       "VALUES(:EX_DEVICE_ID, :HEALTH_DATE, :OP_ALARMS, :HW_ALARMS, :DISPLAY_COUNT, \n"
                                       ":ADC_REF, :ADC_VBATT, :ADC_5V0, :ADC_3V8, :ADC_3V3, :ADC_P10, :ADC_LDR, :ADC_TEMP)";
    static constexpr std::array<const char*, 13> Params = {
        "EX_DEVICE_ID", "HEALTH_DATE", "OP_ALARMS", "HW_ALARMS", "DISPLAY_COUNT", "ADC_REF", "ADC_VBATT",
        "ADC_5V0",      "ADC_3V8",     "ADC_3V3",   "ADC_P10",   "ADC_LDR",       "ADC_TEMP"};

    static void Bind(db::Statement& insert, const std::vector<unsigned>& p, const HealthReading& r)
    {
        // p[0], the sign's id, is left as the constructor set it; the positions used here must
        // follow the order of Params.
        insert.setDateTime(p[1], r.HEALTH_DATE)
            .setInt(p[2], r.OP_ALARMS)
            .setInt(p[3], r.HW_ALARMS)
            .setInt(p[4], r.DISPLAY_COUNT)
            .setDouble(p[5], r.ADC_REF)
            .setDouble(p[6], r.ADC_VBATT)
            .setDouble(p[7], r.ADC_5V0)
            .setDouble(p[8], r.ADC_3V8)
            .setDouble(p[9], r.ADC_3V3)
            .setDouble(p[10], r.ADC_P10)
            .setInt(p[11], r.ADC_LDR)
            .setInt(p[12], r.ADC_TEMP);
    }
};

template <> struct InsertOf<VehicleReading> {
    static constexpr const char* Sql = "INSERT INTO VEHICLES(EX_DEVICE_ID, CAPTURED_TIME, SPEED_LIMIT, SPEED_MIN, "
                                       "SPEED_MAX, SPEED_AVG, SPEED_TREND, DIRECTION)\n"
                                       "VALUES(:EX_DEVICE_ID, :CAPTURED_TIME, :SPEED_LIMIT, :SPEED_MIN, :SPEED_MAX, "
                                       ":SPEED_AVG, :SPEED_TREND, :DIRECTION)";
    static constexpr std::array<const char*, 8> Params = {"EX_DEVICE_ID", "CAPTURED_TIME", "SPEED_LIMIT", "SPEED_MIN",
                                                          "SPEED_MAX",    "SPEED_AVG",     "SPEED_TREND", "DIRECTION"};

    static void Bind(db::Statement& insert, const std::vector<unsigned>& p, const VehicleReading& r)
    {
        insert.setDateTime(p[1], r.CAPTURED_TIME)
            .setInt(p[2], r.SPEED_LIMIT)
            .setInt(p[3], r.SPEED_MIN)
            .setInt(p[4], r.SPEED_MAX)
            .setInt(p[5], r.SPEED_AVG)
            .setInt(p[6], r.SPEED_TREND)
            .setString(p[7], std::string_view(&r.DIRECTION, 1));
    }
};

} // namespace

template <class Reading>
ReadingsTransaction<Reading>::ReadingsTransaction(db::Attachment& connection, int deviceId)
    : FTransaction(connection), FInsert(FTransaction, InsertOf<Reading>::Sql)
{
    for (const char* name : InsertOf<Reading>::Params)
        FParams.push_back(paramIndex(FInsert, name));
    // Set only here; each Insert rebinds the other parameters and reuses this one.
    FInsert.setInt(FParams[0], deviceId);
}

template <class Reading> void ReadingsTransaction<Reading>::Insert(const Reading& reading)
{
    InsertOf<Reading>::Bind(FInsert, FParams, reading);
    FInsert.execute(FTransaction);
}

template <class Reading> void ReadingsTransaction<Reading>::RecordImportedLog(const std::string& fileName)
{
    // A new statement is prepared on each call, in the same transaction as the readings.
    db::Statement recordName(FTransaction, kSqlRecordImportedLog);
    recordName.setString("AFile", fileName).execute(FTransaction);
}

template <class Reading> void ReadingsTransaction<Reading>::Commit() { FTransaction.commit(); }

template <class Reading> void ReadingsTransaction<Reading>::Rollback() { FTransaction.rollback(); }

// The member definitions exist only in this file, so only these two reading kinds can be used,
// matching the extern declarations in the header.
template class ReadingsTransaction<HealthReading>;
template class ReadingsTransaction<VehicleReading>;

} // namespace velomet
