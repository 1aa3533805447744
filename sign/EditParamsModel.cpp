/*
 * Maps a TDisplayConfig onto the editor's control values and back, with every value clamped
 * through the spin and voltage edits. Bit masks go through checkBits and bitsOf, so bit i of a
 * mask is item i of a check group. ConfigToControls also sets the three enabling flags that
 * ApplyEnablingRules recomputes after a click.
 */
#include "sign/EditParamsModel.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

// When lo exceeds hi, lo wins.
int clampTo(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }

template <std::size_t N> void checkBits(std::bitset<N>& items, std::uint32_t mask)
{
    // Mask bits at position N and above are ignored: with N = 7, mask 0x141 checks only items 0
    // and 6.
    items.reset();
    for (std::size_t i = 0; i < N; ++i)
        if (mask & (std::uint32_t{1} << i))
            items.set(i);
}

template <std::size_t N> std::uint32_t bitsOf(const std::bitset<N>& items)
{
    // N is at most 24 here, so the value fits in 32 bits.
    return static_cast<std::uint32_t>(items.to_ulong());
}

} // namespace

void TIntSpinEdit::setValue(int v) { Value = clampTo(v, Min, Max); }

void TIntSpinEdit::setMaximum(int max)
{
    Max = max;
    // Example: a value of 120 with the maximum lowered to 100 becomes 100.
    Value = clampTo(Value, Min, Max);
}

void TVoltageEdit::setTenths(int v) { Tenths = clampTo(v, MinTenths, MaxTenths); }

// 12.4f is slightly below 12.4; times 10 it rounds to 124, not 123 as truncation would give.
int VoltsToTenths(float volts) { return static_cast<int>(std::lround(static_cast<double>(volts) * 10.0)); }

void ConfigToControls(const TDisplayConfig& dc, TEditParamsControls& c)
{
    const TRadarConfig& rad = dc.RadCfg;
    const TStdMsgConfig& msg = dc.StdMsg;
    const TAltMsgConfig& alt = dc.AltMsg;

    c.editMinSpeed.setValue(rad.MinTargetSpeed);
    c.editMaxDistance.setValue(rad.MaxTargetDistance);
    c.cbRadarBidirectional = rad.Bidirectional == 1;
    c.cbEnablePowerSaving = rad.byEnergySavingEnabled == 1;
    // English only when every bit of DEVOPT_ENGLISH is set; anything else shows French.
    c.rgLanguage = (rad.DevOptions & DEVOPT_ENGLISH) == DEVOPT_ENGLISH ? LANGUAGE_ENGLISH : LANGUAGE_FRENCH;
    c.gbPowerSavingOptionsEnabled = c.cbEnablePowerSaving;

    if (c.cbEnablePowerSaving) {
        // setTenths clamps: a stored 95 shows as 100 (10.0 V).
        c.EditDisMsgBelow.setTenths(rad.byVBattDmsStop);
        c.EditEnaMsgAbove.setTenths(rad.byVBattDmsStart);
        c.EditDisSpeedBelow.setTenths(rad.byVBattDisplayStop);
        c.EditEnaSpeedAbove.setTenths(rad.byVBattDisplayStart);
        c.EditOnlyOverspeedBelow.setTenths(rad.byVBattOnlyAboveLimit);
    } else {
        c.EditDisMsgBelow.setTenths(VoltsToTenths(PowerSavingDefaults.VBattDmsStop));
        c.EditEnaMsgAbove.setTenths(VoltsToTenths(PowerSavingDefaults.VBattDmsStart));
        c.EditOnlyOverspeedBelow.setTenths(VoltsToTenths(PowerSavingDefaults.VBattOnlyAboveLimit));
        c.EditDisSpeedBelow.setTenths(VoltsToTenths(PowerSavingDefaults.VBattDisplayStop));
        c.EditEnaSpeedAbove.setTenths(VoltsToTenths(PowerSavingDefaults.VBattDisplayStart));
    }

    // The maximum is set before the value so that a stored limit above 100 is shown as 100.
    c.editSpeedLimit.setMaximum(100);
    c.editSpeedLimit.setValue(msg.SpeedLimit);

    c.cbEnableLog = (msg.DisplayOptions & DISPOPT_SPEED_LOG) == DISPOPT_SPEED_LOG;
    c.cbEnableAltMsg = (msg.DisplayOptions & DISPOPT_ALT_SCHEDULE) == DISPOPT_ALT_SCHEDULE;
    c.gbAlternateDisplayEnabled = c.cbEnableAltMsg;

    // Cleared first so hours from an earlier configuration do not stay checked when the mode is
    // not hours.
    c.cgSpyModeHours.reset();
    // When both spy bits are set, "always" wins.
    if (msg.DisplayOptions & DISPOPT_SPY_ALWAYS) {
        c.rgSpyModeOptions = SPY_MODE_ALWAYS;
    } else if (msg.DisplayOptions & DISPOPT_SPY_HOURS) {
        c.rgSpyModeOptions = SPY_MODE_HOURS;
        checkBits(c.cgSpyModeHours, msg.SpyHours);
    } else {
        c.rgSpyModeOptions = SPY_MODE_NO;
    }
    c.cgSpyModeHoursVisible = c.rgSpyModeOptions == SPY_MODE_HOURS;

    if (c.cbEnableAltMsg) {
        checkBits(c.cgMonth, alt.AltMonthMask);
        checkBits(c.cgDow, alt.AltDowMask);
        checkBits(c.cgHours, alt.AltHourMask);
        c.editAltSpeedLimit.setValue(alt.SpeedLimit);
        c.cbAltSpyMode = (alt.DisplayOptions & DISPOPT_SPY_ALWAYS) == DISPOPT_SPY_ALWAYS;
    }
}

void ControlsToConfig(const TEditParamsControls& c, TDisplayConfig& dc)
{
    TRadarConfig& rad = dc.RadCfg;
    TStdMsgConfig& msg = dc.StdMsg;
    TAltMsgConfig& alt = dc.AltMsg;

    // Every option bit and mask is cleared first so that only bits backed by a control end up set;
    // fields with no control here keep their values in dc.
    rad.DevOptions = 0;
    msg.DisplayOptions = 0;
    msg.SpyHours = 0;
    alt.AltMonthMask = 0;
    alt.AltDowMask = 0;
    alt.AltHourMask = 0;
    alt.DisplayOptions = 0;

    // Each cast fits because the spin ranges stay within 5 to 180 and the voltage edits within 100
    // to 140 tenths.
    rad.MinTargetSpeed = static_cast<std::uint8_t>(c.editMinSpeed.Value);
    rad.MaxTargetDistance = static_cast<std::uint16_t>(c.editMaxDistance.Value);
    rad.Bidirectional = c.cbRadarBidirectional ? 1 : 0;
    rad.byEnergySavingEnabled = c.cbEnablePowerSaving ? 1 : 0;
    if (c.rgLanguage == LANGUAGE_ENGLISH)
        rad.DevOptions |= DEVOPT_ENGLISH;

    if (c.cbEnablePowerSaving) {
        rad.byVBattDmsStop = static_cast<std::uint8_t>(c.EditDisMsgBelow.Tenths);
        rad.byVBattDmsStart = static_cast<std::uint8_t>(c.EditEnaMsgAbove.Tenths);
        rad.byVBattDisplayStop = static_cast<std::uint8_t>(c.EditDisSpeedBelow.Tenths);
        rad.byVBattDisplayStart = static_cast<std::uint8_t>(c.EditEnaSpeedAbove.Tenths);
        rad.byVBattOnlyAboveLimit = static_cast<std::uint8_t>(c.EditOnlyOverspeedBelow.Tenths);
    }

    msg.SpeedLimit = static_cast<std::uint8_t>(c.editSpeedLimit.Value);
    if (c.cbEnableLog)
        msg.DisplayOptions |= DISPOPT_SPEED_LOG;
    if (c.rgSpyModeOptions == SPY_MODE_ALWAYS) {
        msg.DisplayOptions |= DISPOPT_SPY_ALWAYS;
    } else if (c.rgSpyModeOptions == SPY_MODE_HOURS) {
        msg.DisplayOptions |= DISPOPT_SPY_HOURS;
        // Spy hours are written only in hours mode; in the other modes they stay 0.
        msg.SpyHours = bitsOf(c.cgSpyModeHours);
    }

    if (c.cbEnableAltMsg) {
        msg.DisplayOptions |= DISPOPT_ALT_SCHEDULE;
        alt.AltMonthMask = static_cast<std::uint16_t>(bitsOf(c.cgMonth));
        alt.AltDowMask = static_cast<std::uint8_t>(bitsOf(c.cgDow));
        alt.AltHourMask = bitsOf(c.cgHours);
        alt.SpeedLimit = static_cast<std::uint8_t>(c.editAltSpeedLimit.Value);
        if (c.cbAltSpyMode)
            alt.DisplayOptions |= DISPOPT_SPY_ALWAYS;
    }
}

void ApplyEnablingRules(TEditParamsControls& c)
{
    // The same three rules ConfigToControls applies while showing a configuration, repeated here
    // after each click.
    c.gbAlternateDisplayEnabled = c.cbEnableAltMsg;
    c.gbPowerSavingOptionsEnabled = c.cbEnablePowerSaving;
    c.cgSpyModeHoursVisible = c.rgSpyModeOptions == SPY_MODE_HOURS;
}
