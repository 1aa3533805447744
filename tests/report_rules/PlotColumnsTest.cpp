#include "workstation/rules/PlotColumns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <utility>
#include <vector>

using namespace velomet;

namespace {

using Runs = std::vector<std::pair<std::size_t, std::size_t>>;

// Lowest and highest Y in each column, of a set of points.
std::map<std::int64_t, std::pair<double, double>> spans(const std::vector<PlotPoint>& points, double columnWidth)
{
    std::map<std::int64_t, std::pair<double, double>> out;
    for (const PlotPoint& p : points) {
        const auto c = static_cast<std::int64_t>(std::floor(p.X / columnWidth));
        const auto [it, added] = out.try_emplace(c, p.Y, p.Y);
        it->second.first = std::min(it->second.first, p.Y);
        it->second.second = std::max(it->second.second, p.Y);
    }
    return out;
}

// Points farther apart than a column are drawn as they are: each run of two or more points one path,
// a run of one a mark, nothing joined across runs.
TEST(PlotColumnsTest, SparsePointsStayAsTheyAre)
{
    const std::vector<PlotPoint> points = {{0, 5}, {3, 9}, {6, 1}, {20, 4}, {40, 8}, {43, 2}};
    const LineOnColumns line = LineColumns(points, Runs{{0, 3}, {3, 4}, {4, 6}}, 1, 100);
    EXPECT_EQ(line.Paths, (std::vector<std::vector<PlotPoint>>{{{0, 5}, {3, 9}, {6, 1}}, {{40, 8}, {43, 2}}}));
    EXPECT_EQ(line.Marks, (std::vector<PlotPoint>{{20, 4}}));
}

// Points denser than the columns: per run, each column's span from lowest to highest point, joined to
// its neighbours; every extreme kept, no column drawn beyond its points, no path across a gap, at most
// two points a column.
TEST(PlotColumnsTest, DensePointsBecomeEachColumnsSpanWithinTheirRuns)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> value(0, 300);
    for (const double columnWidth : {1.0, 0.25, 3.0}) {
        SCOPED_TRACE(columnWidth);
        std::vector<PlotPoint> points;
        Runs runs;
        std::size_t begin = 0;
        double x = 0;
        for (int run = 0; run < 12; ++run) {
            const int count = run % 4 == 3 ? 1 : 50 + run * 37;
            for (int i = 0; i < count; ++i, x += 0.07)
                points.push_back({x, value(random)});
            runs.emplace_back(begin, points.size());
            begin = points.size();
            x += 5; // a gap wider than any column
        }
        const LineOnColumns line = LineColumns(points, runs, columnWidth, 100);
        std::size_t path = 0;
        for (const auto& [b, e] : runs) {
            const std::vector<PlotPoint> run(points.begin() + static_cast<std::ptrdiff_t>(b),
                                             points.begin() + static_cast<std::ptrdiff_t>(e));
            if (run.size() == 1) {
                EXPECT_NE(std::find(line.Marks.begin(), line.Marks.end(), run.front()), line.Marks.end());
                continue;
            }
            ASSERT_LT(path, line.Paths.size());
            const std::vector<PlotPoint>& drawn = line.Paths[path++];
            EXPECT_EQ(spans(drawn, columnWidth), spans(run, columnWidth));
            const double columns = std::floor(run.back().X / columnWidth) - std::floor(run.front().X / columnWidth) + 1;
            EXPECT_LE(drawn.size(), 2 * columns);
            EXPECT_TRUE(std::is_sorted(drawn.begin(), drawn.end(),
                                       [](const PlotPoint& a, const PlotPoint& b) { return a.X < b.X; }));
        }
        EXPECT_EQ(path, line.Paths.size());
        EXPECT_EQ(line.Marks.size(), 3u);
    }
}

// A run within one column still draws its line; level points keep the line's length.
TEST(PlotColumnsTest, ARunWithinOneColumnStillDraws)
{
    const std::vector<PlotPoint> level = {{0.1, 4}, {0.4, 4}, {0.7, 4}};
    EXPECT_EQ(LineColumns(level, Runs{{0, 3}}, 1, 100).Paths,
              (std::vector<std::vector<PlotPoint>>{{{0.1, 4}, {0.7, 4}}}));
    const std::vector<PlotPoint> down = {{0.1, 4}, {0.4, 9}, {0.7, 1}};
    EXPECT_EQ(LineColumns(down, Runs{{0, 3}}, 1, 100).Paths,
              (std::vector<std::vector<PlotPoint>>{{{0.4, 9}, {0.7, 1}}}));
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
