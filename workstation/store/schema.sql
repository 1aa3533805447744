-- Definition of the workstation's template database (default character set UTF8).
-- The build runs it through the project's own database layer to make Support/VELOMET2024.FDB.
-- Every statement is committed on its own; "SET TERM" changes the terminator as in isql.

-- Signs.
CREATE TABLE DEVICES (
    ID              INTEGER NOT NULL,
    DEV_NAME        VARCHAR(40) NOT NULL,
    DEV_TYPE        INTEGER NOT NULL,
    DEV_IDENT       VARCHAR(13) NOT NULL,
    SERIAL_NUMBER   VARCHAR(6),
    LATITUDE        FLOAT,
    LONGITUDE       FLOAT,
    RADARLOCATION   VARCHAR(255),
    MANUAL_POSITION SMALLINT DEFAULT 0,
    DEV_PARAMETERS  BLOB SUB_TYPE BINARY,
    IS_INACTIVE     SMALLINT DEFAULT 0,
    UPDATED_DATE    TIMESTAMP,
    CONSTRAINT PK_DEVICES PRIMARY KEY (ID)
);

-- The import looks signs up by identifier: one row per sign.
CREATE UNIQUE INDEX IDX_DEVICES_IDENT ON DEVICES (DEV_IDENT);

CREATE SEQUENCE GEN_DEVICES_ID;

SET TERM ^ ;

CREATE TRIGGER DEVICES_BI FOR DEVICES
ACTIVE BEFORE INSERT POSITION 0
AS
BEGIN
    IF (NEW.ID IS NULL) THEN
        NEW.ID = NEXT VALUE FOR GEN_DEVICES_ID;
END^

SET TERM ; ^

-- Vehicle readings, one row per reading; written by the import only.
CREATE TABLE VEHICLES (
    EX_DEVICE_ID    INTEGER NOT NULL,
    CAPTURED_TIME   TIMESTAMP NOT NULL,
    SPEED_LIMIT     SMALLINT NOT NULL,
    SPEED_MIN       SMALLINT NOT NULL,
    SPEED_MAX       SMALLINT NOT NULL,
    SPEED_AVG       SMALLINT NOT NULL,
    SPEED_TREND     SMALLINT NOT NULL,
    DIRECTION       CHAR(1) NOT NULL
);

CREATE INDEX IDX_VEHICLES_DEVICE_TIME ON VEHICLES (EX_DEVICE_ID, CAPTURED_TIME);

-- Health samples, one row per sample; written by the import only.
CREATE TABLE HEALTHS (
    EX_DEVICE_ID    INTEGER NOT NULL,
    HEALTH_DATE     TIMESTAMP NOT NULL,
    OP_ALARMS       INTEGER,
    HW_ALARMS       INTEGER,
    DISPLAY_COUNT   SMALLINT,
    ADC_REF         DOUBLE PRECISION,
    ADC_5V0         DOUBLE PRECISION,
    ADC_3V8         DOUBLE PRECISION,
    ADC_3V3         DOUBLE PRECISION,
    ADC_P10         DOUBLE PRECISION,
    ADC_VBATT       FLOAT,
    ADC_LDR         FLOAT,
    ADC_TEMP        FLOAT
);

CREATE INDEX IDX_HEALTHS_DEVICE_DATE ON HEALTHS (EX_DEVICE_ID, HEALTH_DATE);

-- Bare names of the imported log files.
CREATE TABLE IMPORTED_LOGS (
    FILENAME        VARCHAR(255) NOT NULL
);

CREATE INDEX IDX_IMPORTED_LOGS_FILENAME ON IMPORTED_LOGS (FILENAME);

-- Report working data: the readings of one sign, period and direction. Private to each connection;
-- rows stay across commits until the connection ends.
CREATE GLOBAL TEMPORARY TABLE TEMP_RPT_DATA (
    CAPTURED_TIME   TIMESTAMP NOT NULL,
    SPEED_LIMIT     SMALLINT NOT NULL,
    SPEED_MAX       SMALLINT NOT NULL,
    SPEED_MIN       SMALLINT NOT NULL,
    SPEED_AVG       SMALLINT NOT NULL,
    DIRECTION       CHAR(1) NOT NULL
) ON COMMIT PRESERVE ROWS;

-- Ranks of the percentile report, one row per percent.
CREATE GLOBAL TEMPORARY TABLE TEMP_PCT_RANGE (
    PCT_VALUE       INTEGER,
    PCT_RANGE       INTEGER,
    PCT_DIRECTION   CHAR(1)
) ON COMMIT PRESERVE ROWS;

-- Speeds of the percentile report. The direction is that of the rank rows in TEMP_PCT_RANGE; the
-- vehicles of that direction in TEMP_RPT_DATA stand in order of SPEED_AVG. The first row gives the
-- lowest speed under percent 0; then each rank row, in ascending order of percent, gives the speed of
-- the vehicle at its rank, or the highest speed for a rank past the last vehicle. The vehicles are
-- counted per speed and the ranks walked along those counts, so no vehicle list is sorted.
SET TERM ^ ;

CREATE PROCEDURE GET_RPT_PERCENTILES
RETURNS (
    VALSPEED        INTEGER,
    VALPCT          VARCHAR(11),
    VALDIR          CHAR(1)
)
AS
DECLARE VARIABLE PCT INTEGER;
DECLARE VARIABLE WANTED INTEGER;
DECLARE VARIABLE SPEED INTEGER;
DECLARE VARIABLE SPEED_COUNT INTEGER;
DECLARE VARIABLE PASSED INTEGER = 0;
DECLARE VARIABLE MORE SMALLINT = 1;
DECLARE HISTOGRAM CURSOR FOR (
    SELECT SPEED_AVG, COUNT(*) AS SPEED_COUNT FROM TEMP_RPT_DATA
    WHERE DIRECTION = :VALDIR
    GROUP BY SPEED_AVG
    ORDER BY SPEED_AVG);
BEGIN
    VALDIR = NULL;
    SELECT FIRST 1 PCT_DIRECTION FROM TEMP_PCT_RANGE INTO :VALDIR;
    IF (VALDIR IS NULL) THEN
        EXIT;
    OPEN HISTOGRAM;
    FETCH HISTOGRAM INTO :VALSPEED, :SPEED_COUNT;
    IF (ROW_COUNT = 0) THEN
    BEGIN
        CLOSE HISTOGRAM;
        EXIT;
    END
    -- PASSED: vehicles up to and including speed VALSPEED.
    PASSED = SPEED_COUNT;
    VALPCT = '0';
    SUSPEND;
    FOR SELECT PCT_VALUE, PCT_RANGE FROM TEMP_PCT_RANGE
        WHERE PCT_DIRECTION = :VALDIR
        ORDER BY PCT_VALUE
        INTO :PCT, :WANTED
    DO
    BEGIN
        WHILE (MORE = 1 AND PASSED < WANTED) DO
        BEGIN
            FETCH HISTOGRAM INTO :SPEED, :SPEED_COUNT;
            IF (ROW_COUNT = 0) THEN
                MORE = 0;
            ELSE
            BEGIN
                VALSPEED = SPEED;
                PASSED = PASSED + SPEED_COUNT;
            END
        END
        VALPCT = PCT;
        SUSPEND;
    END
    CLOSE HISTOGRAM;
END^

SET TERM ; ^
