#include "workstation/rules/PlotColumns.h"

#include <cmath>
#include <algorithm>
#include <cstdint>

namespace velomet {

namespace {

std::int64_t columnOf(double x, double columnWidth) { return static_cast<std::int64_t>(std::floor(x / columnWidth)); }

// Adds the points [begin, end) of one column to a path: the point itself when alone, else the lowest
// and the highest in the order they come (the first and last when all are level).
void addColumn(std::vector<PlotPoint>& path, const std::vector<PlotPoint>& points, std::size_t begin, std::size_t end)
{
    if (end - begin == 1) {
        path.push_back(points[begin]);
        return;
    }
    std::size_t low = begin, high = begin;
    for (std::size_t i = begin + 1; i < end; ++i) {
        if (points[i].Y < points[low].Y)
            low = i;
        if (points[i].Y > points[high].Y)
            high = i;
    }
    if (low == high) {
        low = begin;
        high = end - 1;
    }
    path.push_back(points[std::min(low, high)]);
    path.push_back(points[std::max(low, high)]);
}

} // namespace

LineOnColumns LineColumns(const std::vector<PlotPoint>& points,
                          const std::vector<std::pair<std::size_t, std::size_t>>& runs, double columnWidth,
                          double markSpacing)
{
    LineOnColumns line;
    if (!(columnWidth > 0))
        columnWidth = 1;
    bool apart = true;
    for (std::size_t i = 1; i < points.size() && apart; ++i)
        apart = std::abs(points[i].X - points[i - 1].X) >= markSpacing;

    // Marks already placed in the current column, by row.
    std::int64_t markColumn = 0;
    std::vector<std::int64_t> markRows;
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
        if (end > points.size() || begin >= end)
            continue;
        if (end - begin > 1) {
            std::vector<PlotPoint> path;
            std::size_t first = begin;
            std::int64_t column = columnOf(points[begin].X, columnWidth);
            for (std::size_t i = begin + 1; i <= end; ++i) {
                const std::int64_t next = i < end ? columnOf(points[i].X, columnWidth) : column + 1;
                if (next != column) {
                    addColumn(path, points, first, i);
                    first = i;
                    column = next;
                }
            }
            line.Paths.push_back(std::move(path));
        }
        if (end - begin == 1 || apart)
            for (std::size_t i = begin; i < end; ++i)
                mark(points[i]);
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
