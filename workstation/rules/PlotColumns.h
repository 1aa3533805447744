#pragma once
// A chart's series as they stand on the pixel columns of a plot: what a line or a set of bars makes
// on screen, so that drawing them costs what the plot's columns cost, not what the points cost.

#include <cstddef>
#include <utility>
#include <vector>

namespace velomet {

// A point on a plot: X across, Y down or up, both in the units of the target.
struct PlotPoint {
    double X = 0;
    double Y = 0;
    friend bool operator==(const PlotPoint&, const PlotPoint&) = default;
};

// The part of a line within one column that holds several of its points: across from the first to the
// last of them, and from the lowest to the highest Y of them and of the points it joins in the
// neighbouring columns.
struct PlotSpan {
    double Left = 0;
    double Right = 0;
    double Low = 0;
    double High = 0;
    friend bool operator==(const PlotSpan&, const PlotSpan&) = default;
};

// What a line draws: polylines (each of at least two points) between points that stand apart, the spans
// of columns that hold several points, and the points marked.
struct LineOnColumns {
    std::vector<std::vector<PlotPoint>> Paths;
    std::vector<PlotSpan> Spans;
    std::vector<PlotPoint> Marks;
};

// A line through `points` (ascending X) broken into `runs` ([begin, end) ranges, as from LineRuns)
// on columns `columnWidth` wide from X = 0. A run's points that share a column become that column's
// span; a segment between neighbouring columns that reaches a span is drawn by that span; the other
// segments stay as they are, joined into polylines. A run of one point draws no line and is marked;
// when every two neighbouring points stand at least `markSpacing` apart, every point is marked. Marks
// at the same column and row (rounded to whole columns) are one mark.
LineOnColumns LineColumns(const std::vector<PlotPoint>& points,
                          const std::vector<std::pair<std::size_t, std::size_t>>& runs, double columnWidth,
                          double markSpacing);

// A bar from Left to Right across, of Value (a height, 0 draws nothing).
struct PlotBar {
    double Left = 0;
    double Right = 0;
    double Value = 0;
    friend bool operator==(const PlotBar&, const PlotBar&) = default;
};

// The bars of one set (ascending Left) on columns `columnWidth` wide from X = 0: a bar at least a
// column wide stays as it is; narrower bars become, in each column that holds the centre of one, the
// tallest of them a column wide, and neighbouring columns of the same height one bar. Bars of no
// height are left out.
std::vector<PlotBar> BarColumns(const std::vector<PlotBar>& bars, double columnWidth);

} // namespace velomet
