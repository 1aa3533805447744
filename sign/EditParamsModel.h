#pragma once
// The parameter editor's controls as plain values, and the two mappings between a TDisplayConfig and them:
// ConfigToControls (show) and ControlsToConfig (collect). The dialog copies its widgets into this model and
// back; every rule of what the editor shows and writes lives here.

#include "sign/Kes40Struct.h"

#include <bitset>

// An integer spin edit: the value stays inside [Min, Max]; a value set beyond a bound becomes that bound.
struct TIntSpinEdit {
    int Min = 0;
    int Max = 0;
    int Step = 1;
    int Value = 0;

    void setValue(int v);
    // Changes the maximum and clamps the value into the new range.
    void setMaximum(int max);
    bool operator==(const TIntSpinEdit&) const = default;
};

// A one-decimal voltage edit, held in integer tenths of a volt (124 shows 12.4): 10.0 to 14.0, step 0.1,
// page step 1.0.
struct TVoltageEdit {
    static constexpr int MinTenths = 100;
    static constexpr int MaxTenths = 140;
    static constexpr int StepTenths = 1;
    static constexpr int PageStepTenths = 10;
    int Tenths = 120;

    void setTenths(int v);
    bool operator==(const TVoltageEdit&) const = default;
};

// Radio group items.
constexpr int SPY_MODE_NO = 0;
constexpr int SPY_MODE_ALWAYS = 1;
constexpr int SPY_MODE_HOURS = 2;
constexpr int LANGUAGE_FRENCH = 0;
constexpr int LANGUAGE_ENGLISH = 1;

// One value per control, at its form settings (the values before any configuration is shown).
struct TEditParamsControls {
    // Standard display.
    TIntSpinEdit editSpeedLimit{5, 120, 5, 50};
    int rgSpyModeOptions = SPY_MODE_NO;
    std::bitset<24> cgSpyModeHours;
    bool cgSpyModeHoursVisible = false;
    bool cbEnableLog = true;
    bool cbEnableAltMsg = false;
    bool cbRadarBidirectional = true;

    // Alternate schedule.
    bool gbAlternateDisplayEnabled = false;
    TIntSpinEdit editAltSpeedLimit{5, 120, 5, 30};
    bool cbAltSpyMode = false;
    std::bitset<12> cgMonth; // item 0 = January
    std::bitset<7> cgDow;    // item 0 = Sunday
    std::bitset<24> cgHours;

    // General settings.
    TIntSpinEdit editMinSpeed{5, 50, 1, 15};
    TIntSpinEdit editMaxDistance{50, 180, 1, 120};
    int rgLanguage = LANGUAGE_FRENCH;
    bool cbEnablePowerSaving = true;
    bool gbPowerSavingOptionsEnabled = false;
    TVoltageEdit EditDisMsgBelow{120};
    TVoltageEdit EditEnaMsgAbove{124};
    TVoltageEdit EditOnlyOverspeedBelow{118};
    TVoltageEdit EditDisSpeedBelow{115};
    TVoltageEdit EditEnaSpeedAbove{120};

    bool operator==(const TEditParamsControls&) const = default;
};

// A voltage in volts as integer tenths, rounded to the nearest tenth (12.4f gives 124).
int VoltsToTenths(float volts);

// Shows a configuration in the controls. The speed limit's maximum becomes 100 first. Power saving off shows
// PowerSavingDefaults in the voltage edits. With the alternate schedule off, the alternate controls keep
// what they held.
void ConfigToControls(const TDisplayConfig& dc, TEditParamsControls& c);

// Rebuilds a configuration from the controls. Bits without meaning are dropped; byDemoMode, and with power
// saving off the five voltages, and with the alternate schedule off the alternate speed limit, keep the
// values that dc held.
void ControlsToConfig(const TEditParamsControls& c, TDisplayConfig& dc);

// The enabling rules that follow the three clickable controls: the alternate group follows its check box,
// the power-saving group follows its check box, the spy hours are visible only for "At the following hours".
void ApplyEnablingRules(TEditParamsControls& c);
