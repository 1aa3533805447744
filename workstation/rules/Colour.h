#pragma once

namespace velomet {
// A colour as the rules hand it to a window: red, green, blue and opacity, each 0 to 255.

struct Colour {
    int Red = 0;
    int Green = 0;
    int Blue = 0;
    int Alpha = 255; // 255: opaque
    friend bool operator==(const Colour&, const Colour&) = default;
};

// The colours of one series for each direction of travel.
struct DirectionColours {
    Colour Approaching;
    Colour Receding;
    friend bool operator==(const DirectionColours&, const DirectionColours&) = default;
};

} // namespace velomet
