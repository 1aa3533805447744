#pragma once
// Records, protocol constants and factory defaults shared with the sign.
// Every record is packed and little-endian; each has its exact wire size in `Size` and is
// encoded and decoded byte by byte (`encode` writes exactly Size bytes, `decode` reads them).

#include <array>
#include <cstddef>
#include <cstdint>

// ---- Command codes ------------------------------------------------------------------------
constexpr std::uint8_t CMD_GET_SERIAL_NUMBER = 0x63;      // 'c'
constexpr std::uint8_t CMD_SET_DISPLAY_CONFIG = 0x64;     // 'd'
constexpr std::uint8_t CMD_GET_DISPLAY_CONFIG = 0x65;     // 'e'
constexpr std::uint8_t CMD_GET_DISPLAY_STATUS = 0x66;     // 'f'
constexpr std::uint8_t CMD_GET_LAST_AT_HEALTH = 0x67;     // 'g'
constexpr std::uint8_t CMD_GET_ESP_TIME_T = 0x68;         // 'h'
constexpr std::uint8_t CMD_ROTATE_LOGS = 0x6D;            // 'm'
constexpr std::uint8_t CMD_SFTP_INIT = 0x6E;              // 'n'
constexpr std::uint8_t CMD_SFTP_DONE = 0x6F;              // 'o'
constexpr std::uint8_t CMD_SET_WIFI_PASSWORD = 0x70;      // 'p'
constexpr std::uint8_t CMD_SET_TZ_DATA = 0x71;            // 'q'
constexpr std::uint8_t CMD_GET_WIFI_PASSWORD = 0x72;      // 'r'
constexpr std::uint8_t CMD_GET_TZ_DATA = 0x73;            // 's'
constexpr std::uint8_t CMD_DELETE_REMOTE_FILE = 0x74;     // 't'
constexpr std::uint8_t CMD_UPDATE_ATMEL_PROCESSOR = 0x78; // 'x'
constexpr std::uint8_t CMD_UPDATE_ESP_PROCESSOR = 0x79;   // 'y'
constexpr std::uint8_t CMD_RESTART_ESP = 0x7D;            // '}'

// ---- Frame bytes --------------------------------------------------------------------------
constexpr std::uint8_t FRAME_STX = 0x02;
constexpr std::uint8_t FRAME_ETX = 0x03;

// ---- Option bits --------------------------------------------------------------------------
constexpr std::uint8_t DEVOPT_ENGLISH = 0x02;       // TRadarConfig.DevOptions: set = English
constexpr std::uint8_t DISPOPT_SPY_ALWAYS = 0x02;   // TStdMsgConfig/TAltMsgConfig.DisplayOptions
constexpr std::uint8_t DISPOPT_ALT_SCHEDULE = 0x04; // TStdMsgConfig.DisplayOptions
constexpr std::uint8_t DISPOPT_SPY_HOURS = 0x08;    // TStdMsgConfig.DisplayOptions
constexpr std::uint8_t DISPOPT_SPEED_LOG = 0x40;    // TStdMsgConfig.DisplayOptions

// ---- Records ------------------------------------------------------------------------------

// Time stamp on the sign's Atmel clock (sign's local time, no zone). Not guaranteed valid.
struct TAtTime {
    static constexpr std::size_t Size = 7;
    std::uint16_t Year = 0;
    std::uint8_t Month = 0;
    std::uint8_t Day = 0;
    std::uint8_t Hour = 0;
    std::uint8_t Minutes = 0;
    std::uint8_t Seconds = 0;

    void encode(std::uint8_t* p) const;
    static TAtTime decode(const std::uint8_t* p);
    bool operator==(const TAtTime&) const = default;
};

// Radar and power-saving settings. Voltages are in tenths of a volt.
struct TRadarConfig {
    static constexpr std::size_t Size = 12;
    std::uint8_t MinTargetSpeed = 0;
    std::uint16_t MaxTargetDistance = 0;
    std::uint8_t Bidirectional = 0;
    std::uint8_t byVBattDmsStop = 0;
    std::uint8_t byVBattDmsStart = 0;
    std::uint8_t byVBattDisplayStop = 0;
    std::uint8_t byVBattDisplayStart = 0;
    std::uint8_t byVBattOnlyAboveLimit = 0;
    std::uint8_t byEnergySavingEnabled = 0;
    std::uint8_t byDemoMode = 0;
    std::uint8_t DevOptions = 0;

    void encode(std::uint8_t* p) const;
    static TRadarConfig decode(const std::uint8_t* p);
    bool operator==(const TRadarConfig&) const = default;
};

// The standard display.
struct TStdMsgConfig {
    static constexpr std::size_t Size = 6;
    std::uint8_t SpeedLimit = 0;
    std::uint8_t DisplayOptions = 0;
    std::uint32_t SpyHours = 0; // bit i = hour i

    void encode(std::uint8_t* p) const;
    static TStdMsgConfig decode(const std::uint8_t* p);
    bool operator==(const TStdMsgConfig&) const = default;
};

// The alternate schedule.
struct TAltMsgConfig {
    static constexpr std::size_t Size = 9;
    std::uint16_t AltMonthMask = 0; // bit 0 = January
    std::uint8_t AltDowMask = 0;    // bit 0 = Sunday
    std::uint32_t AltHourMask = 0;  // bit i = hour i
    std::uint8_t SpeedLimit = 0;
    std::uint8_t DisplayOptions = 0;

    void encode(std::uint8_t* p) const;
    static TAltMsgConfig decode(const std::uint8_t* p);
    bool operator==(const TAltMsgConfig&) const = default;
};

// A sign's whole display configuration; also the whole content of a parameter file.
struct TDisplayConfig {
    static constexpr std::size_t Size = 27;
    TRadarConfig RadCfg;
    TStdMsgConfig StdMsg;
    TAltMsgConfig AltMsg;

    void encode(std::uint8_t* p) const;
    static TDisplayConfig decode(const std::uint8_t* p);
    std::array<std::uint8_t, Size> bytes() const;
    bool operator==(const TDisplayConfig&) const = default;
};

struct TEspStatus {
    static constexpr std::size_t Size = 4;
    std::uint16_t Status = 0;
    std::int16_t TZ_Offset = 0;

    void encode(std::uint8_t* p) const;
    static TEspStatus decode(const std::uint8_t* p);
    bool operator==(const TEspStatus&) const = default;
};

struct TAtmelStatus {
    static constexpr std::size_t Size = 9;
    std::uint16_t Status = 0;
    std::uint32_t AtmelRevision = 0;
    std::array<std::uint8_t, 3> RM28Version{};

    void encode(std::uint8_t* p) const;
    static TAtmelStatus decode(const std::uint8_t* p);
    bool operator==(const TAtmelStatus&) const = default;
};

// Payload of the status command.
struct TDisplayStatus {
    static constexpr std::size_t Size = 25;
    TEspStatus EspStatus;
    std::uint32_t EspRevision = 0;
    TAtmelStatus AtmelStatus;
    std::uint32_t SettingsCRC32 = 0;
    std::uint32_t DisplayConfigCRC32 = 0;

    void encode(std::uint8_t* p) const;
    static TDisplayStatus decode(const std::uint8_t* p);
    bool operator==(const TDisplayStatus&) const = default;
};

// Analogue readings: voltages in millivolts, light raw, temperature in degrees Celsius.
struct TAtSensorData {
    static constexpr std::size_t Size = 16;
    std::uint16_t adc_ref = 0;
    std::uint16_t adc_vbatt = 0;
    std::uint16_t adc_5V0 = 0;
    std::uint16_t adc_3V8 = 0;
    std::uint16_t adc_3V3 = 0;
    std::uint16_t adc_P10 = 0;
    std::uint16_t adc_LDR = 0;
    std::int16_t adc_Temp = 0;

    void encode(std::uint8_t* p) const;
    static TAtSensorData decode(const std::uint8_t* p);
    bool operator==(const TAtSensorData&) const = default;
};

// The sign's latest health record (payload of the health command).
struct TAtHealth {
    static constexpr std::size_t Size = 27;
    TAtTime AlmelTime;
    std::uint16_t AtStatus = 0;
    std::uint16_t DisplayCnt = 0;
    TAtSensorData SensorData;

    void encode(std::uint8_t* p) const;
    static TAtHealth decode(const std::uint8_t* p);
    bool operator==(const TAtHealth&) const = default;
};

// ---- Log-file headers ----------------------------------------------------------------------

// Header of a speed log file. Only the position is read by the system; the serial number,
// count, mark and padding are kept as the sign wrote them.
struct TSpeedLogHeader {
    static constexpr std::size_t Size = 26;
    std::array<std::uint8_t, 7> SerialNumber{};
    float Latitude = 0.0f;  // decimal degrees
    float Longitude = 0.0f; // decimal degrees
    std::uint16_t VehicleCnt = 0;
    std::array<std::uint8_t, 3> Magic{};
    std::array<std::uint8_t, 6> Padding{};

    void encode(std::uint8_t* p) const;
    static TSpeedLogHeader decode(const std::uint8_t* p);
    bool operator==(const TSpeedLogHeader&) const = default;
};

// Header of a health log file; the same fields as the speed header, with three more bytes of padding.
struct THealthLogHeader {
    static constexpr std::size_t Size = 29;
    std::array<std::uint8_t, 7> SerialNumber{};
    float Latitude = 0.0f;
    float Longitude = 0.0f;
    std::uint16_t HealthCnt = 0;
    std::array<std::uint8_t, 3> Magic{};
    std::array<std::uint8_t, 9> Padding{};

    void encode(std::uint8_t* p) const;
    static THealthLogHeader decode(const std::uint8_t* p);
    bool operator==(const THealthLogHeader&) const = default;
};

// ---- Factory defaults ---------------------------------------------------------------------

// Overwrites the whole configuration with the factory defaults.
void SetDefaultDisplayConfig(TDisplayConfig& dc);

// Voltages (in volts) that the parameter editor shows while power saving is off.
struct TPowerSavingDefaults {
    std::int32_t Count;
    float VBattDmsStop;
    float VBattDmsStart;
    float VBattOnlyAboveLimit;
    float VBattDisplayStop;
    float VBattDisplayStart;
};
inline constexpr TPowerSavingDefaults PowerSavingDefaults{1, 12.0f, 12.4f, 11.8f, 11.5f, 12.0f};
