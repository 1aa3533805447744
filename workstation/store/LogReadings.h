#pragma once
// The readings of one imported log file (HEALTHS or VEHICLES) and the file's name (IMPORTED_LOGS),
// stored in one transaction: a file is either wholly imported and recorded, or neither.

#include "common/DateTime.h"
#include "workstation/store/Database.h"

#include <string>
#include <vector>

namespace velomet {

// One row of HEALTHS.
struct HealthReading {
    DateTime HEALTH_DATE;
    int OP_ALARMS = 0;
    int HW_ALARMS = 0;
    int DISPLAY_COUNT = 0;
    double ADC_REF = 0; // volts
    double ADC_VBATT = 0;
    double ADC_5V0 = 0;
    double ADC_3V8 = 0;
    double ADC_3V3 = 0;
    double ADC_P10 = 0;
    int ADC_LDR = 0;
    int ADC_TEMP = 0;
};

// One row of VEHICLES.
struct VehicleReading {
    DateTime CAPTURED_TIME;
    int SPEED_LIMIT = 0;
    int SPEED_MIN = 0;
    int SPEED_MAX = 0;
    int SPEED_AVG = 0;
    int SPEED_TREND = 0;
    char DIRECTION = 'A'; // 'A' or 'R'
};

// A transaction that stores readings of one kind (HealthReading or VehicleReading) of one sign.
// Rolled back when destroyed still active.
template <class Reading> class ReadingsTransaction {
public:
    // Starts the transaction on the connection and prepares the insert of sign deviceId's readings.
    ReadingsTransaction(db::Attachment& connection, int deviceId);

    // Inserts one reading; db::Error when the database refuses it.
    void Insert(const Reading& reading);
    // Inserts the name of the file the readings come from into IMPORTED_LOGS.
    void RecordImportedLog(const std::string& fileName);
    void Commit();
    void Rollback();

private:
    db::Transaction FTransaction;
    db::Statement FInsert;
    std::vector<unsigned> FParams; // positions of the insert's parameters, in the order the reading sets them
};

extern template class ReadingsTransaction<HealthReading>;
extern template class ReadingsTransaction<VehicleReading>;

} // namespace velomet
