#pragma once
// The health month query and month list as statements that read every sample of the sign: what the
// database module's results must equal, and what the benchmarks compare its times with.

inline const char* const kHealthMonthStatement =
    "SELECT HEALTH_DATE, EXTRACT(DAY FROM HEALTH_DATE) AS HEALTH_DAY, EXTRACT(HOUR FROM HEALTH_DATE) AS "
    "HEALTH_HOUR, DISPLAY_COUNT, ADC_VBATT, ADC_LDR, ADC_TEMP from HEALTHS\n"
    "WHERE (EXTRACT(YEAR FROM HEALTH_DATE) = :AYear) \n"
    "AND (EXTRACT(MONTH FROM HEALTH_DATE) = :AMonth)\n"
    "AND (EXTRACT(MINUTE FROM HEALTH_DATE) = 0)\n"
    "AND(EX_DEVICE_ID = :DEVID)\n"
    "ORDER BY HEALTH_DATE";

inline const char* const kHealthMonthListStatement =
    "select distinct LPAD(CAST(extract(YEAR from HEALTH_DATE) AS VARCHAR(4)), 4, '0') || '-' || "
    "LPAD(CAST(extract(MONTH from HEALTH_DATE) as VARCHAR(2)), 2, '0') as YM from HEALTHS\n"
    "where (EX_DEVICE_ID = :DEVID)\norder by YM desc";
