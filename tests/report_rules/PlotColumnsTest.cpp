#include "workstation/rules/PlotColumns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

using namespace velomet;

namespace {

using Runs = std::vector<std::pair<std::size_t, std::size_t>>;

// Points farther apart than a column are drawn as they are: each run of two or more points one path,
// a run of one a mark, nothing joined across runs.
TEST(PlotColumnsTest, SparsePointsStayAsTheyAre)
{
    const std::vector<PlotPoint> points = {{0, 5}, {3, 9}, {6, 1}, {20, 4}, {40, 8}, {43, 2}};
    const LineOnColumns line = LineColumns(points, Runs{{0, 3}, {3, 4}, {4, 6}}, 1, 100);
    EXPECT_EQ(line.Paths, (std::vector<std::vector<PlotPoint>>{{{0, 5}, {3, 9}, {6, 1}}, {{40, 8}, {43, 2}}}));
    EXPECT_EQ(line.Marks, (std::vector<PlotPoint>{{20, 4}}));
}

// Points sharing a column become its span, widened to the points it joins in the neighbouring columns;
// the segments between points that stand apart stay as they are.
TEST(PlotColumnsTest, PointsSharingAColumnBecomeItsSpan)
{
    const std::vector<PlotPoint> points = {
        {0.2, 5}, {3.5, 9},                        // apart: a segment
        {4.1, 2}, {4.5, 7}, {4.8, 4},              // column 4: a span, joined from 9
        {5.3, 12},                                 // joined to the span of column 4
        {9.5, 6}, {9.7, 1},                        // column 9: a span, reached from 12 by a segment
    };
    const LineOnColumns line = LineColumns(points, Runs{{0, 8}}, 1, 100);
    EXPECT_EQ(line.Spans, (std::vector<PlotSpan>{{4.1, 4.8, 2, 12}, {9.5, 9.7, 1, 6}}));
    EXPECT_EQ(line.Paths, (std::vector<std::vector<PlotPoint>>{{{0.2, 5}, {3.5, 9}}, {{5.3, 12}, {9.5, 6}}}));
    EXPECT_TRUE(line.Marks.empty());
}

// However dense a line, it costs its columns: at most a span a column, every point within a span or on a
// path, every span within the points of its column and its neighbours, nothing joined across runs.
TEST(PlotColumnsTest, DenseLinesCostTheirColumnsAndKeepEveryPoint)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> value(0, 300);
    for (const double columnWidth : {1.0, 0.25, 3.0}) {
        SCOPED_TRACE(columnWidth);
        std::vector<PlotPoint> points;
        Runs runs;
        double x = 0;
        for (int run = 0; run < 12; ++run) {
            const std::size_t begin = points.size();
            const int count = run % 4 == 3 ? 1 : 50 + run * 37;
            const double step = run % 2 ? 0.07 : 0.6; // denser and sparser than some of the columns
            for (int i = 0; i < count; ++i, x += step)
                points.push_back({x, value(random)});
            runs.emplace_back(begin, points.size());
            x += 5; // a gap wider than any column
        }
        const LineOnColumns line = LineColumns(points, runs, columnWidth, 100);
        const auto columnOf = [&](double at) { return static_cast<long>(std::floor(at / columnWidth)); };
        EXPECT_LE(line.Spans.size(), static_cast<std::size_t>(columnOf(x)) + 1);
        std::size_t pathPoints = 0;
        for (const auto& path : line.Paths)
            pathPoints += path.size();
        EXPECT_LE(pathPoints, 2 * (static_cast<std::size_t>(columnOf(x)) + 1));
        for (const auto& [b, e] : runs) {
            const double from = points[b].X, to = points[e - 1].X;
            const auto inRun = [&](double at) { return at >= from && at <= to; };
            for (std::size_t i = b; i < e; ++i) {
                const PlotPoint& p = points[i];
                const bool onPath = std::any_of(line.Paths.begin(), line.Paths.end(), [&](const auto& path) {
                    return std::find(path.begin(), path.end(), p) != path.end();
                });
                const bool inSpan = std::any_of(line.Spans.begin(), line.Spans.end(), [&](const PlotSpan& s) {
                    return std::abs(columnOf(s.Left) - columnOf(p.X)) <= 1 && p.Y >= s.Low && p.Y <= s.High;
                });
                const bool marked = std::find(line.Marks.begin(), line.Marks.end(), p) != line.Marks.end();
                EXPECT_TRUE(onPath || inSpan || (e - b == 1 && marked)) << p.X << ", " << p.Y;
            }
            for (const PlotSpan& s : line.Spans) {
                if (!inRun(s.Left))
                    continue;
                EXPECT_TRUE(inRun(s.Right));
                EXPECT_EQ(columnOf(s.Left), columnOf(s.Right));
                // Its extremes are points of its column or of the neighbouring columns, in its run.
                for (const double y : {s.Low, s.High}) {
                    EXPECT_TRUE(std::any_of(points.begin() + static_cast<std::ptrdiff_t>(b),
                                            points.begin() + static_cast<std::ptrdiff_t>(e), [&](const PlotPoint& p) {
                                                return p.Y == y && std::abs(columnOf(p.X) - columnOf(s.Left)) <= 1;
                                            }));
                }
            }
            for (const auto& path : line.Paths)
                if (inRun(path.front().X)) {
                    EXPECT_TRUE(inRun(path.back().X)) << "no path across a gap";
                }
        }
        EXPECT_EQ(line.Marks.size(), 3u);
    }
}

// A run within one column is one span.
TEST(PlotColumnsTest, ARunWithinOneColumnIsASpan)
{
    const std::vector<PlotPoint> down = {{0.1, 4}, {0.4, 9}, {0.7, 1}};
    const LineOnColumns line = LineColumns(down, Runs{{0, 3}}, 1, 100);
    EXPECT_EQ(line.Spans, (std::vector<PlotSpan>{{0.1, 0.7, 1, 9}}));
    EXPECT_TRUE(line.Paths.empty());
}

// Points standing apart are all marked; marks that fall on one pixel are one.
TEST(PlotColumnsTest, MarksOfPointsApartAndOfOnePixelOnce)
{
    const std::vector<PlotPoint> apart = {{0, 5}, {30, 9}, {60, 1}};
    EXPECT_EQ(LineColumns(apart, Runs{{0, 3}}, 1, 21).Marks, apart);
    EXPECT_TRUE(LineColumns(apart, Runs{{0, 3}}, 1, 31).Marks.empty());
    const std::vector<PlotPoint> lone = {{10.1, 5.1}, {10.3, 4.9}, {10.4, 8}, {12, 5}};
    EXPECT_EQ(LineColumns(lone, Runs{{0, 1}, {1, 2}, {2, 3}, {3, 4}}, 1, 100).Marks,
              (std::vector<PlotPoint>{{10.1, 5.1}, {10.4, 8}, {12, 5}}));
    // On a finer device the same points are three pixels apart.
    EXPECT_EQ(LineColumns(lone, Runs{{0, 1}, {1, 2}, {2, 3}, {3, 4}}, 0.1, 100).Marks, lone);
}

// Bars wide enough stay as they are; narrower ones become each column's tallest, neighbouring columns of
// one height one bar; bars of no height draw nothing.
TEST(PlotColumnsTest, BarsTooManyForTheirColumnsBecomeEachColumnsTallest)
{
    const std::vector<PlotBar> wide = {{0, 2, 5}, {3, 5, 0}, {6, 8, 7}};
    EXPECT_EQ(BarColumns(wide, 1), (std::vector<PlotBar>{{0, 2, 5}, {6, 8, 7}}));
    const std::vector<PlotBar> narrow = {{0.0, 0.2, 3}, {0.3, 0.5, 6}, {0.6, 0.8, 2}, // column 0: 6
                                         {1.0, 1.2, 6},                              // column 1: 6, joins
                                         {2.3, 2.5, 0},                              // nothing
                                         {3.1, 3.3, 1}, {3.5, 3.7, 4}};              // column 3: 4
    EXPECT_EQ(BarColumns(narrow, 1), (std::vector<PlotBar>{{0, 2, 6}, {3, 4, 4}}));
    EXPECT_EQ(BarColumns(narrow, 0.1).size(), 6u) << "on a finer device each bar is a bar";
}

// A daily count over the widest period: its bars cost the plot's columns.
TEST(PlotColumnsTest, ACenturyOfDailyBarsCostsItsColumns)
{
    const int days = 36525;
    const double width = 1400.0 / days;
    std::vector<PlotBar> bars;
    for (int d = 0; d < days; ++d)
        bars.push_back({d * width + width * 0.1, d * width + width * 0.5, double(1 + (d * 7919) % 500)});
    const std::vector<PlotBar> drawn = BarColumns(bars, 1);
    EXPECT_LE(drawn.size(), 1400u);
    EXPECT_EQ(std::max_element(drawn.begin(), drawn.end(), [](auto& a, auto& b) { return a.Value < b.Value; })->Value,
              500);
}

} // namespace
