#pragma once
// Every colour the report chart, the health grid and chart, and the map use: the named colours
// first, then what each picture paints with them.

#include "workstation/rules/Colour.h"

namespace velomet {

namespace palette {

// Named colours.
inline constexpr Colour kWhite{255, 255, 255};
inline constexpr Colour kBlack{0, 0, 0};
inline constexpr Colour kRed{255, 0, 0};
inline constexpr Colour kGreen{0, 128, 0};
inline constexpr Colour kLightGreen{144, 238, 144};
inline constexpr Colour kLightBlue{173, 216, 230};
inline constexpr Colour kBlue{0, 0, 255};
inline constexpr Colour kOlive{128, 128, 0};
inline constexpr Colour kTeal{0, 128, 128};
inline constexpr Colour kAqua{0, 255, 255};
inline constexpr Colour kFuchsia{255, 0, 255};
inline constexpr Colour kPurple{128, 0, 128};
inline constexpr Colour kTomato{255, 99, 71};
inline constexpr Colour kYellow{255, 255, 0};
inline constexpr Colour kOrange{255, 128, 0};

// Report chart.
inline constexpr Colour kChartBackground = kWhite;
inline constexpr DirectionColours kCountBars{kLightGreen, kLightBlue};
inline constexpr DirectionColours kPercentileLine{kGreen, kBlue};
inline constexpr DirectionColours kSpeedMinLine{kGreen, kBlue};
inline constexpr DirectionColours kSpeedMaxLine{kOlive, kAqua};
inline constexpr DirectionColours kSpeedAvgLine{kTeal, kFuchsia};
inline constexpr Colour kChartMarker{0, 128, 192};     // the percentile marker's line and frame
inline constexpr Colour kChartMarkerBox = kWhite;      // behind the marker's text
inline constexpr Colour kChartGrid{200, 200, 200};     // grid of a value-labelled axis

// Health grid: the battery cell by voltage and light, the hour cell of a gap.
inline constexpr Colour kBatteryLowInDark = kTomato;
inline constexpr Colour kBatteryHighInDark = kGreen;
inline constexpr Colour kBatteryAbove12 = kLightGreen;
inline constexpr Colour kBatteryBelow12 = kYellow;
inline constexpr Colour kHourGap = kYellow;

// Health chart.
inline constexpr Colour kHealthVBatt = kRed;
inline constexpr Colour kHealthTemperature{0, 128, 255};
inline constexpr Colour kHealthBrightness = kOrange;

// Map.
inline constexpr Colour kCurrentMarker = kRed;
inline constexpr Colour kOtherMarker = kPurple;
inline constexpr Colour kDefaultPin{0x30, 0x6E, 0xC8}; // a disabled marker, or one without a colour
inline constexpr Colour kPinHole = kWhite;
inline constexpr Colour kMapBackground{0xF2, 0xEF, 0xE9};
inline constexpr Colour kGraticule{0xC8, 0xC4, 0xBC};
inline constexpr Colour kGraticuleText{0x80, 0x7C, 0x76};
inline constexpr Colour kAttributionBox{255, 255, 255, 200};
inline constexpr Colour kAttributionText{0x33, 0x33, 0x33};

// Text that stands out on a background: white on a dark colour, black on a light one.
Colour TextColourOn(const Colour& background);

} // namespace palette

} // namespace velomet
