// The module's operations on the signs (DEVICES) and the names of imported log files (IMPORTED_LOGS).

#include "workstation/store/RadarData.h"
#include "workstation/store/SelectRows.h"

namespace velomet {

namespace {

// MANUAL_POSITION and IS_INACTIVE are fixed at 0 in the statement text. RETURNING ID gives the
// generated key as the one row of executeReturning.
const char* const kSqlCreateNewDevice =
    "INSERT INTO DEVICES (DEV_NAME, DEV_TYPE, DEV_IDENT, SERIAL_NUMBER, LATITUDE, LONGITUDE, MANUAL_POSITION, "
    "IS_INACTIVE, UPDATED_DATE)\n"
    "VALUES (:DEV_NAME, :DEV_TYPE, :DEV_IDENT, :SERIAL_NUMBER, :LATITUDE, :LONGITUDE, 0, 0, :UPDATED_DATE) "
    "RETURNING ID";

const char* const kSqlDevices = "select * from devices";
const char* const kSqlDeviceByID = "select * from devices where (ID = :ID)";
const char* const kSqlActiveDevices = "select * from devices where IS_INACTIVE = 0";
const char* const kSqlStoreLocation = "Update DEVICES set RADARLOCATION = :Location where ID = :ID";
const char* const kSqlDeviceByIdent = "SELECT ID FROM DEVICES WHERE (DEV_IDENT = :IDENT)";
const char* const kSqlUpdateDate = "Update DEVICES set UPDATED_DATE = :UD where ID = :ID";
const char* const kSqlUpdateDateAndPosition =
    "Update DEVICES set UPDATED_DATE = :UD, LATITUDE = :ALat, LONGITUDE = :ALon where ID = :ID";

const char* const kSqlImportedLog = "SELECT FILENAME FROM IMPORTED_LOGS WHERE FILENAME = :AFile";

// A NULL column gives an empty optional rather than 0. Any other value is read as a double and
// narrowed to float.
std::optional<float> optionalFloat(const db::Row& row, const char* column)
{
    if (row.isNull(column))
        return std::nullopt;
    return static_cast<float>(row.getDouble(column));
}

// Columns are read by name from "select *", so extra columns such as DEV_PARAMETERS are ignored. A
// NULL UPDATED_DATE leaves the optional empty.
DeviceRow readDevice(const db::Row& rs)
{
    DeviceRow r;
    r.ID = rs.getInt("ID");
    r.DEV_NAME = rs.getString("DEV_NAME");
    r.DEV_TYPE = rs.getInt("DEV_TYPE");
    r.DEV_IDENT = rs.getString("DEV_IDENT");
    r.SERIAL_NUMBER = rs.getString("SERIAL_NUMBER");
    r.LATITUDE = optionalFloat(rs, "LATITUDE");
    r.LONGITUDE = optionalFloat(rs, "LONGITUDE");
    r.RADARLOCATION = rs.getString("RADARLOCATION");
    r.MANUAL_POSITION = rs.getInt("MANUAL_POSITION");
    r.IS_INACTIVE = rs.getInt("IS_INACTIVE");
    if (!rs.isNull("UPDATED_DATE"))
        r.UPDATED_DATE = rs.getDateTime("UPDATED_DATE");
    return r;
}

// The rows of a query on DEVICES.
template <class Bind> std::vector<DeviceRow> selectDevices(db::Attachment& connection, const char* sql, Bind bind)
{
    return store::selectRows<DeviceRow>(connection, sql, bind, readDevice);
}

} // namespace

// Example: AIdent "123" gives DEV_NAME "KES123". The float position is widened to double for
// binding. If the insert throws, commit is never reached.
int TdmRadar::CreateNewDevice(const std::string& AIdent, const DateTime& AFileDate, float Latitude, float Longitude)
{
    db::Transaction tra(Connection());
    db::Statement query(tra, kSqlCreateNewDevice);
    query.setString("DEV_NAME", "KES" + AIdent)
        .setInt("DEV_TYPE", 1)
        .setString("DEV_IDENT", AIdent)
        .setString("SERIAL_NUMBER", "N/A")
        .setDouble("LATITUDE", static_cast<double>(Latitude))
        .setDouble("LONGITUDE", static_cast<double>(Longitude))
        .setDateTime("UPDATED_DATE", AFileDate);
    // The ID is read before the commit, from the row that RETURNING produces.
    const int id = query.executeReturning(tra).getInt(0);
    tra.commit();
    return id;
}

std::vector<DeviceRow> TdmRadar::Devices()
{
    return selectDevices(Connection(), kSqlDevices, store::noParameters);
}

std::optional<DeviceRow> TdmRadar::DeviceByID(int ID)
{
    std::vector<DeviceRow> rows = selectDevices(Connection(), kSqlDeviceByID, [ID](db::Statement& q) { q.setInt("ID", ID); });
    // Both no row and more than one row give nothing, so a caller never gets an arbitrary one of
    // several.
    if (rows.size() != 1)
        return std::nullopt;
    return std::move(rows.front());
}

std::vector<DeviceRow> TdmRadar::ActiveDevices()
{
    return selectDevices(Connection(), kSqlActiveDevices, store::noParameters);
}

void TdmRadar::StoreDeviceAddress(int ID, const std::string& ALocation)
{
    db::Transaction tra(Connection());
    db::Statement query(tra, kSqlStoreLocation);
    // All parameters are bound and the update runs in one chain. The commit follows only if
    // execute returns.
    query.setString("Location", ALocation).setInt("ID", ID).execute(tra);
    tra.commit();
}

std::optional<int> TdmRadar::DeviceIDByIdent(const std::string& AIdent)
{
    db::Transaction tra(Connection(), db::Transaction::Mode::ReadOnly);
    db::Statement st(tra, kSqlDeviceByIdent);
    st.setString("IDENT", AIdent);
    int id = 0;
    int rows = 0;
    db::ResultSet rs = st.open(tra);
    // Reading stops after a second row: that is enough to tell one match from several without
    // walking every duplicate. For example, zero rows or two or more give nothing, and exactly one
    // gives its ID.
    while (rows < 2 && rs.fetch()) {
        id = rs.getInt(0);
        ++rows;
    }
    // The result set is closed before the read-only transaction is committed.
    rs.close();
    tra.commit();
    if (rows != 1)
        return std::nullopt;
    return id;
}

void TdmRadar::UpdateDevice(int ID, const DateTime& AUpdated)
{
    db::Transaction tra(Connection());
    db::Statement st(tra, kSqlUpdateDate);
    st.setDateTime("UD", AUpdated).setInt("ID", ID).execute(tra);
    tra.commit();
}

// This overload binds the position as double, unlike CreateNewDevice, which takes float.
void TdmRadar::UpdateDevice(int ID, const DateTime& AUpdated, double Latitude, double Longitude)
{
    db::Transaction tra(Connection());
    db::Statement st(tra, kSqlUpdateDateAndPosition);
    st.setDateTime("UD", AUpdated).setInt("ID", ID).setDouble("ALat", Latitude).setDouble("ALon", Longitude);
    st.execute(tra);
    tra.commit();
}

bool TdmRadar::LogImported(const std::string& AFileName)
{
    db::Transaction tra(Connection(), db::Transaction::Mode::ReadOnly);
    db::Statement st(tra, kSqlImportedLog);
    st.setString("AFile", AFileName);
    db::ResultSet rs = st.open(tra);
    // One fetch is enough to answer: any row whose FILENAME equals the name exactly counts as
    // imported.
    const bool found = rs.fetch();
    rs.close();
    tra.commit();
    return found;
}

} // namespace velomet
