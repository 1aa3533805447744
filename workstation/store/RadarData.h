#pragma once
// The workstation's database module: the one connection to the embedded database file, the sign
// list, the raw-data and health queries, and the creation of sign records.

#include "common/DateTime.h"
#include "workstation/store/Database.h"

#include <array>
#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Built-in value of the setting Database/Password.
inline constexpr const char* kDefaultDatabasePassword = "masterkey";

// Password of the database account: the setting Database/Password, else the built-in value.
std::string DatabasePassword();

// One row of the sign list. DEV_PARAMETERS is not read: nothing uses it.
struct DeviceRow {
    int ID = 0;
    std::string DEV_NAME;
    int DEV_TYPE = 0;
    std::string DEV_IDENT;
    std::string SERIAL_NUMBER;
    std::optional<float> LATITUDE; // empty when NULL
    std::optional<float> LONGITUDE;
    std::string RADARLOCATION;
    int MANUAL_POSITION = 0;
    int IS_INACTIVE = 0;
    std::optional<DateTime> UPDATED_DATE;
};

// One row of the report working table.
struct RawDataRow {
    DateTime CAPTURED_TIME;
    int SPEED_LIMIT = 0;
    int SPEED_MAX = 0;
    int SPEED_MIN = 0;
    int SPEED_AVG = 0;
    std::string DIRECTION;
};

// One hourly health sample.
struct HealthRow {
    DateTime HEALTH_DATE;
    int HEALTH_DAY = 0;
    int HEALTH_HOUR = 0;
    int DISPLAY_COUNT = 0;
    float ADC_VBATT = 0;
    float ADC_LDR = 0;
    float ADC_TEMP = 0;
};

// The sign list's fields in column order, with the field name and whether a grid shows it by default.
struct DeviceField {
    const char* column;
    const char* field;
    bool visible;
};
extern const std::array<DeviceField, 12> kDeviceFields;

// The module's translation table: display labels of the device fields.
struct FieldLabel {
    const char* key;
    const char* english;
    const char* french; // empty: the label shown stays as it is
};
extern const std::array<FieldLabel, 7> kRadarDataLabels;

// Display label of a device column for language 1 (English) or 2 (French); a field without a label
// shows its column name.
std::string DeviceFieldLabel(std::string_view column, int language);

// Display formats.
std::string FormatCoordinate(std::optional<float> degrees);         // "00.000000"; "" for NULL
std::string FormatDeviceDate(const std::optional<DateTime>& value);  // "yyyy-mm-dd hh:nn:ss"; "" for NULL
std::string FormatCapturedTime(const DateTime& value);               // "yyyy-mm-dd hh:nn:ss"
std::string FormatHealthDate(const DateTime& value);                 // "yyyy-mm-dd hh:nn"
// Text of one column of a sign row as the list and the selected-sign panel show it.
std::string DeviceFieldText(const DeviceRow& row, std::string_view column);

// Anything carrying a log header's position (the speed and the health log headers).
template <class H>
concept LogHeaderPosition = requires(const H& h) {
    { h.Latitude } -> std::convertible_to<float>;
    { h.Longitude } -> std::convertible_to<float>;
};

class TdmRadar {
public:
    // Creation: the working table is emptied, which opens the connection to databaseFile (the
    // settings module's DatabaseFile). A failure does not stop the creation: its message is kept in
    // CreationError() for the window layer to show, and the connection stays closed.
    explicit TdmRadar(std::string databaseFile, std::string password = DatabasePassword());
    ~TdmRadar();
    TdmRadar(const TdmRadar&) = delete;
    TdmRadar& operator=(const TdmRadar&) = delete;

    const std::string& CreationError() const { return FCreationError; }
    const std::string& DatabaseFile() const { return FDatabaseFile; }

    // Sets the path to dbfile and connects; the path is reset to DatabaseFile before every connect,
    // so DatabaseFile is what opens. Returns whether connected; engine errors are thrown.
    bool OpenConnection(const std::string& dbfile);
    bool Connected() const { return FDConnectionFB.connected(); }
    // The connection, opened first when closed (engine errors are thrown). Other modules run their
    // statements on it.
    db::Attachment& Connection();

    // Inserts a sign: name "KES" + AIdent, type 1, serial number "N/A", the given position, not
    // manual, active, UPDATED_DATE = AFileDate; committed at once. Returns the new ID. Does not look
    // for an existing row with the same identifier.
    int CreateNewDevice(const std::string& AIdent, const DateTime& AFileDate, float Latitude, float Longitude);
    template <LogHeaderPosition Header>
    int CreateNewDevice(const std::string& AIdent, const DateTime& AFileDate, const Header& header)
    {
        return CreateNewDevice(AIdent, AFileDate, header.Latitude, header.Longitude);
    }

    // The sign list.
    std::vector<DeviceRow> Devices();
    // The report working table's rows.
    std::vector<RawDataRow> ReportRawData();
    // The samples of sign DEVID taken at minute 0 of an hour in month AMonth of AYear, oldest first.
    std::vector<HealthRow> ReportHealth(int AYear, int AMonth, int DEVID);

private:
    void FDConnectionFBBeforeConnect();
    void Connect();

    std::string FDatabaseFile;
    std::string FPassword;
    std::string FConnectionPath;
    std::string FCreationError;
    db::Attachment FDConnectionFB;
};
