/*
 * Reduces chart series to what the plot's pixel columns can show. LineColumns groups each run's
 * consecutive points by column, makes a group of several points a span whose Y range also reaches
 * the points joined to it in neighbouring columns, and keeps the other segments as polylines
 * broken at each span. BarColumns keeps bars at least a column wide and folds narrower ones into
 * the tallest bar of each column, merging neighbouring columns of equal height.
 */
#include "workstation/rules/PlotColumns.h"

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <optional>

namespace velomet {

namespace {

// Floors X over the width, so an X below 0 gives a negative column.
std::int64_t columnOf(double x, double columnWidth) { return static_cast<std::int64_t>(std::floor(x / columnWidth)); }
std::int64_t columnAt(double x, double perColumn) { return static_cast<std::int64_t>(std::floor(x * perColumn)); }

} // namespace

LineOnColumns LineColumns(const std::vector<PlotPoint>& points,
                          const std::vector<std::pair<std::size_t, std::size_t>>& runs, double columnWidth,
                          double markSpacing)
{
    LineOnColumns line;
    // Zero, negative and NaN widths all fail this test and fall back to 1.
    if (!(columnWidth > 0))
        columnWidth = 1;
    const double perColumn = 1 / columnWidth;
    // Checked once over all points, not per run; a vector of zero or one point counts as apart.
    bool apart = true;
    for (std::size_t i = 1; i < points.size() && apart; ++i)
        apart = std::abs(points[i].X - points[i - 1].X) >= markSpacing;

    // Marks already placed in the current column, by row.
    std::int64_t markColumn = 0;
    std::vector<std::int64_t> markRows;
    // Marks use the rounded, not floored, column and row, so points within half a column of the
    // same spot leave one mark; duplicates are only looked for among marks in the column of the
    // latest mark.
    const auto mark = [&](const PlotPoint& p) {
        const auto column = static_cast<std::int64_t>(std::llround(p.X / columnWidth));
        const auto row = static_cast<std::int64_t>(std::llround(p.Y / columnWidth));
        if (line.Marks.empty() || column != markColumn) {
            markColumn = column;
            markRows.clear();
        } else if (std::find(markRows.begin(), markRows.end(), row) != markRows.end()) {
            return;
        }
        markRows.push_back(row);
        line.Marks.push_back(p);
    };

    for (const auto& [begin, end] : runs) {
        // Runs that reach past the points or hold none are skipped and add nothing.
        if (end > points.size() || begin >= end)
            continue;
        if (end - begin == 1 || apart)
            for (std::size_t i = begin; i < end; ++i)
                mark(points[i]);
        if (end - begin == 1)
            continue;
        // The run's points by column: [first, last] of each, with its span when it holds several.
        std::vector<PlotPoint> path;
        const auto endPath = [&] {
            if (path.size() > 1)
                line.Paths.push_back(std::move(path));
            path.clear();
        };
        std::size_t previousLast = 0;
        std::int64_t previousColumn = 0;
        std::optional<std::size_t> previousSpan; // index in line.Spans
        // Each point's column is worked out once: the column of the point after a column's last is the
        // next column's.
        std::int64_t nextColumn = columnAt(points[begin].X, perColumn);
        for (std::size_t first = begin; first < end;) {
            const std::int64_t column = nextColumn;
            std::size_t last = first;
            double low = points[first].Y, high = low;
            while (last + 1 < end) {
                nextColumn = columnAt(points[last + 1].X, perColumn);
                if (nextColumn != column)
                    break;
                ++last;
                low = std::min(low, points[last].Y);
                high = std::max(high, points[last].Y);
            }
            std::optional<std::size_t> span;
            // Example with width 1: points (0.2, 5) and (0.7, 3) give span {0.2, 0.7, 3, 5}; a
            // next point (1.3, 4) lies in the neighbouring column, so that span is widened to 4
            // (still 3..5) and no path segment is drawn.
            if (last > first) {
                const PlotSpan s{points[first].X, points[last].X, low, high};
                span = line.Spans.size();
                line.Spans.push_back(s);
            }
            if (first > begin) {
                // The segment from the previous column's last point to this column's first.
                const bool neighbours = column == previousColumn + 1;
                // A segment to a neighbouring column is left to whichever span touches it, each
                // span widened to the other end's Y, and the polyline breaks there.
                if (neighbours && (span || previousSpan)) {
                    const auto widen = [&](std::size_t index, double y) {
                        line.Spans[index].Low = std::min(line.Spans[index].Low, y);
                        line.Spans[index].High = std::max(line.Spans[index].High, y);
                    };
                    if (span)
                        widen(*span, points[previousLast].Y);
                    if (previousSpan)
                        widen(*previousSpan, points[first].Y);
                    endPath();
                } else {
                    if (path.empty())
                        path.push_back(points[previousLast]);
                    path.push_back(points[first]);
                }
            }
            // A span column ends the polyline, so no path passes through a span.
            if (span)
                endPath();
            previousLast = last;
            previousColumn = column;
            previousSpan = span;
            first = last + 1;
        }
        // Emits the run's last polyline; a path of a single point is dropped.
        endPath();
    }
    return line;
}

std::vector<PlotBar> BarColumns(const std::vector<PlotBar>& bars, double columnWidth)
{
    std::vector<PlotBar> out;
    if (!(columnWidth > 0))
        columnWidth = 1;
    // The narrow bars of the column being gathered, and of the last one added.
    bool gathering = false;
    std::int64_t column = 0;
    double tallest = 0;
    std::int64_t lastColumn = 0;
    bool lastNarrow = false;
    const auto flush = [&] {
        if (!gathering)
            return;
        gathering = false;
        // Lengthens the previous narrow bar when it stands in the column just before at exactly
        // the same height: tallest 7 in columns 3 and 4 gives one bar from 3 * width to 5 * width.
        if (lastNarrow && lastColumn + 1 == column && !out.empty() && out.back().Value == tallest) {
            out.back().Right = double(column + 1) * columnWidth;
        } else {
            out.push_back({double(column) * columnWidth, double(column + 1) * columnWidth, tallest});
        }
        lastNarrow = true;
        lastColumn = column;
    };
    for (const PlotBar& bar : bars) {
        if (!(bar.Value > 0))
            continue;
        if (bar.Right - bar.Left >= columnWidth) {
            flush();
            out.push_back(bar);
            lastNarrow = false;
            continue;
        }
        // A narrow bar belongs to the column that holds its centre.
        const std::int64_t c = columnOf((bar.Left + bar.Right) / 2, columnWidth);
        if (gathering && c == column) {
            tallest = std::max(tallest, bar.Value);
            continue;
        }
        flush();
        gathering = true;
        column = c;
        tallest = bar.Value;
    }
    flush();
    return out;
}

} // namespace velomet
