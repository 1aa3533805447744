#include "workstation/store/RadarData.h"

#include "common/Settings.h"

#include <cmath>
#include <cstdio>

namespace {

const char* const kSqlEmptyWorkingTable = "delete from TEMP_RPT_DATA WHERE (1=1)";

const char* const kSqlCreateNewDevice =
    "INSERT INTO DEVICES (DEV_NAME, DEV_TYPE, DEV_IDENT, SERIAL_NUMBER, LATITUDE, LONGITUDE, MANUAL_POSITION, "
    "IS_INACTIVE, UPDATED_DATE)\n"
    "VALUES (:DEV_NAME, :DEV_TYPE, :DEV_IDENT, :SERIAL_NUMBER, :LATITUDE, :LONGITUDE, 0, 0, :UPDATED_DATE) "
    "RETURNING ID";

const char* const kSqlDevices = "select * from devices";

const char* const kSqlReportRawData = "select * from temp_rpt_data";

const char* const kSqlReportHealth =
    "SELECT HEALTH_DATE, EXTRACT(DAY FROM HEALTH_DATE) AS HEALTH_DAY, EXTRACT(HOUR FROM HEALTH_DATE) AS "
    "HEALTH_HOUR, DISPLAY_COUNT, ADC_VBATT, ADC_LDR, ADC_TEMP from HEALTHS\n"
    "WHERE (EXTRACT(YEAR FROM HEALTH_DATE) = :AYear) \n"
    "AND (EXTRACT(MONTH FROM HEALTH_DATE) = :AMonth)\n"
    "AND (EXTRACT(MINUTE FROM HEALTH_DATE) = 0)\n"
    "AND(EX_DEVICE_ID = :DEVID)\n"
    "ORDER BY HEALTH_DATE";

std::optional<float> optionalFloat(const db::Row& row, const char* column)
{
    if (row.isNull(column))
        return std::nullopt;
    return static_cast<float>(row.getDouble(column));
}

// Every row of a query, read into plain values in one read-only transaction.
template <class Row, class Bind, class Read>
std::vector<Row> selectRows(db::Attachment& connection, const char* sql, Bind bind, Read read)
{
    db::Transaction tra(connection, db::Transaction::Mode::ReadOnly);
    db::Statement query(tra, sql);
    bind(query);
    std::vector<Row> rows;
    for (db::ResultSet rs = query.open(tra); rs.fetch();)
        rows.push_back(read(rs));
    tra.commit();
    return rows;
}

void noParameters(db::Statement&) {}

std::string twoDigitTime(const DateTime& t, bool seconds)
{
    char buf[48];
    if (seconds)
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                      t.second);
    else
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d", t.year, t.month, t.day, t.hour, t.minute);
    return buf;
}

} // namespace

std::string DatabasePassword() { return settings::readString("Database", "Password", kDefaultDatabasePassword); }

const std::array<DeviceField, 12> kDeviceFields = {{
    {"ID", "queryDevicesID", false},
    {"DEV_NAME", "queryDevicesDEV_NAME", true},
    {"DEV_TYPE", "queryDevicesDEV_TYPE", false},
    {"DEV_IDENT", "queryDevicesDEV_IDENT", true},
    {"SERIAL_NUMBER", "queryDevicesSERIAL_NUMBER", false},
    {"LATITUDE", "queryDevicesLATITUDE", false},
    {"LONGITUDE", "queryDevicesLONGITUDE", false},
    {"RADARLOCATION", "queryDevicesRADARLOCATION", false},
    {"MANUAL_POSITION", "queryDevicesMANUAL_POSITION", false},
    {"DEV_PARAMETERS", "queryDevicesDEV_PARAMETERS", false},
    {"IS_INACTIVE", "queryDevicesIS_INACTIVE", false},
    {"UPDATED_DATE", "queryDevicesUPDATED_DATE", true},
}};

const std::array<FieldLabel, 7> kRadarDataLabels = {{
    {"queryDevicesDEV_NAME", "Device name", "Nom de l'appareil"},
    {"queryDevicesDEV_IDENT", "Identifier", "Identifiant"},
    {"queryDevicesSERIAL_NUMBER", "Serial N°", "N° série"},
    {"queryDevicesLATITUDE", "Latitude", "Latitude"},
    {"queryDevicesLONGITUDE", "Longitude", "Longitude"},
    {"queryDevicesRADARLOCATION", "Location", "Emplacement"},
    {"queryDevicesUPDATED_DATE", "Last update", "Dernière mise à jour"},
}};

std::string DeviceFieldLabel(std::string_view column, int language)
{
    const std::string key = "queryDevices" + std::string(column);
    for (const FieldLabel& l : kRadarDataLabels)
        if (key == l.key)
            return language == 2 && *l.french ? l.french : l.english;
    return std::string(column);
}

std::string FormatCoordinate(std::optional<float> degrees)
{
    if (!degrees)
        return {};
    const double v = *degrees;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6f", std::fabs(v));
    std::string s = buf;
    const std::size_t point = s.find_first_not_of("0123456789");
    if (point < 2)
        s.insert(0, 2 - point, '0');
    const bool zero = s.find_first_of("123456789") == std::string::npos;
    return (v < 0 && !zero ? "-" : "") + s;
}

std::string FormatDeviceDate(const std::optional<DateTime>& value)
{
    return value ? twoDigitTime(*value, true) : std::string();
}

std::string FormatCapturedTime(const DateTime& value) { return twoDigitTime(value, true); }

std::string FormatHealthDate(const DateTime& value) { return twoDigitTime(value, false); }

std::string DeviceFieldText(const DeviceRow& row, std::string_view column)
{
    if (column == "ID")
        return std::to_string(row.ID);
    if (column == "DEV_NAME")
        return row.DEV_NAME;
    if (column == "DEV_TYPE")
        return std::to_string(row.DEV_TYPE);
    if (column == "DEV_IDENT")
        return row.DEV_IDENT;
    if (column == "SERIAL_NUMBER")
        return row.SERIAL_NUMBER;
    if (column == "LATITUDE")
        return FormatCoordinate(row.LATITUDE);
    if (column == "LONGITUDE")
        return FormatCoordinate(row.LONGITUDE);
    if (column == "RADARLOCATION")
        return row.RADARLOCATION;
    if (column == "MANUAL_POSITION")
        return std::to_string(row.MANUAL_POSITION);
    if (column == "IS_INACTIVE")
        return std::to_string(row.IS_INACTIVE);
    if (column == "UPDATED_DATE")
        return FormatDeviceDate(row.UPDATED_DATE);
    return {};
}

TdmRadar::TdmRadar(std::string databaseFile, std::string password)
    : FDatabaseFile(std::move(databaseFile)), FPassword(std::move(password))
{
    // The working table starts empty in every run; this first statement opens the connection.
    try {
        Connection().executeAutoCommit(kSqlEmptyWorkingTable);
    } catch (const db::Error& e) {
        FCreationError = e.what();
    }
}

TdmRadar::~TdmRadar() = default;

void TdmRadar::FDConnectionFBBeforeConnect() { FConnectionPath = FDatabaseFile; }

void TdmRadar::Connect()
{
    FDConnectionFBBeforeConnect();
    db::ConnectOptions options;
    options.password = FPassword;
    FDConnectionFB = db::Attachment::attach(FConnectionPath, options);
}

bool TdmRadar::OpenConnection(const std::string& dbfile)
{
    FConnectionPath = dbfile;
    if (!FDConnectionFB.connected())
        Connect();
    return FDConnectionFB.connected();
}

db::Attachment& TdmRadar::Connection()
{
    if (!FDConnectionFB.connected())
        Connect();
    return FDConnectionFB;
}

void TdmRadar::EmptyReportWorkingTable() { Connection().executeAutoCommit(kSqlEmptyWorkingTable); }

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
    const int id = query.executeReturning(tra).getInt(0);
    tra.commit();
    return id;
}

std::vector<DeviceRow> TdmRadar::Devices()
{
    return selectRows<DeviceRow>(Connection(), kSqlDevices, noParameters, [](const db::ResultSet& rs) {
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
    });
}

std::vector<RawDataRow> TdmRadar::ReportRawData()
{
    return selectRows<RawDataRow>(Connection(), kSqlReportRawData, noParameters, [](const db::ResultSet& rs) {
        RawDataRow r;
        r.CAPTURED_TIME = rs.getDateTime("CAPTURED_TIME");
        r.SPEED_LIMIT = rs.getInt("SPEED_LIMIT");
        r.SPEED_MAX = rs.getInt("SPEED_MAX");
        r.SPEED_MIN = rs.getInt("SPEED_MIN");
        r.SPEED_AVG = rs.getInt("SPEED_AVG");
        r.DIRECTION = rs.getString("DIRECTION");
        return r;
    });
}

std::vector<HealthRow> TdmRadar::ReportHealth(int AYear, int AMonth, int DEVID)
{
    auto bind = [&](db::Statement& query) {
        query.setInt("AYEAR", AYear).setInt("AMONTH", AMonth).setInt("DEVID", DEVID);
    };
    return selectRows<HealthRow>(Connection(), kSqlReportHealth, bind, [](const db::ResultSet& rs) {
        HealthRow r;
        r.HEALTH_DATE = rs.getDateTime(0);
        r.HEALTH_DAY = rs.getInt(1);
        r.HEALTH_HOUR = rs.getInt(2);
        r.DISPLAY_COUNT = rs.getInt(3);
        r.ADC_VBATT = static_cast<float>(rs.getDouble(4));
        r.ADC_LDR = static_cast<float>(rs.getDouble(5));
        r.ADC_TEMP = static_cast<float>(rs.getDouble(6));
        return r;
    });
}
