// Times the report chart on large periods beside a chart of a week of hourly speeds (1,008 points)
// measured in the same process:
//
//   bench_report_chart [--rounds N] [--limit SECONDS] [--cases NAME,...] [--dpi 96|120] [--images FOLDER]
//
// For each case and each screen (96 dpi with the chart at 1500 x 800, 120 dpi at 1200 x 500, fonts
// unscaled as on a laptop with large fonts), one child process builds the rows the report query gives
// for the case's readings and shows the chart in a window of the offscreen platform, then measures
// in turn, each round, the baseline chart's and the case's:
//   Show    the chart model handed to the view and the view painted (the view already holds the same
//           chart, as when "Show" is clicked again): from the model to the painted picture;
//   repaint the view painted again, nothing changed;
//   resize  one step of a window resize (24 x 12 px smaller, then back), each followed by its paint;
//   page    the printed page (Letter, landscape, with the footer) written to a PDF file;
//   model   the chart model built from the rows (BuildReportChart): shown for what it costs, it grows
//           with the rows as the report's query does, and is left out of the worst ratios.
// Each figure is the median of the rounds; each ratio divides it by the baseline's median of the
// same process. A case still running at the time limit is stopped: the measure it was in counts as at
// least the time it had taken ("> "), the measures after it are left out ("-").
// The last line gives the largest ratio of the one-year cases and of the ten-year, century and
// 0001-9999 cases: "worst one-year ratio: R1, worst ten-year ratio: R10".

#include "BenchSupport.h"

#include "workstation/rules/ReportChartModel.h"
#include "workstation/store/RadarReports.h"
#include "workstation/ui/report/ChartView.h"
#include "workstation/ui/report/ReportPrint.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QWindow>

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace velomet;

namespace {

// ---------------------------------------------------------------------------------------------
// The cases: the rows of a report query for synthetic readings.

const DateTime kYearFirst{2025, 1, 1};
const DateTime kYearLast{2025, 12, 31};
const DateTime kDecadeFirst{2016, 1, 1};
const DateTime kDecadeLast{2025, 12, 31};

std::int64_t daysBetween(const DateTime& first, const DateTime& last) { return last.days() - first.days() + 1; }

// Aggregates readings given in time order into the rows of the hourly or daily speed report: lowest,
// highest and (truncated) mean speed per hour or day and direction, approaching first.
class SpeedRows {
public:
    explicit SpeedRows(bool daily) : daily_(daily), unit_((daily ? 24 : 1) * MsecsPerHour) {}

    void add(std::int64_t msecs, char direction, int speed)
    {
        const std::int64_t key = msecs / unit_;
        if (key != key_) {
            flush();
            key_ = key;
        }
        Sum& s = sums_[direction == 'A' ? 0 : 1];
        s.min = s.count ? std::min(s.min, speed) : speed;
        s.max = s.count ? std::max(s.max, speed) : speed;
        s.total += speed;
        ++s.count;
    }

    ReportDataSet finish()
    {
        flush();
        ReportDataSet data;
        data.ReportType = daily_ ? RPT_SPEEDS_BY_DAY : RPT_SPEEDS_BY_HOUR;
        data.Active = true;
        data.HourSpeeds = std::move(hourRows_);
        data.DaySpeeds = std::move(dayRows_);
        return data;
    }

private:
    struct Sum {
        int min = 0, max = 0;
        std::int64_t total = 0;
        int count = 0;
    };

    void flush()
    {
        if (key_ < 0)
            return;
        const DateTime time = DateTime::fromMsecs(key_ * unit_);
        for (int d = 0; d < 2; ++d) {
            Sum& s = sums_[d];
            if (s.count == 0)
                continue;
            const int avg = static_cast<int>(s.total / s.count);
            const std::string direction = d == 0 ? "A" : "R";
            if (daily_)
                dayRows_.push_back({time.dateOnly(), s.min, s.max, avg, direction});
            else
                hourRows_.push_back({time.dateOnly(), time.hour, s.min, s.max, avg, direction});
            s = Sum{};
        }
    }

    bool daily_;
    std::int64_t unit_;
    std::int64_t key_ = -1; // none yet (the readings are after 1970)
    Sum sums_[2];
    std::vector<HourSpeedRow> hourRows_;
    std::vector<DaySpeedRow> dayRows_;
};

int randomSpeed(bench::RandomReadings& random) { return 20 + random.pick(80); }

// `count` readings evenly spread over the year to the second, with pseudo-random speeds and directions.
ReportDataSet spreadOverYear(std::size_t count)
{
    const std::int64_t start = kYearFirst.toMsecs();
    const std::int64_t span = kYearLast.addDays(1).toMsecs() - start;
    bench::RandomReadings random(7);
    SpeedRows rows(false);
    for (std::size_t i = 0; i < count; ++i) {
        const std::int64_t t = start + static_cast<std::int64_t>(static_cast<double>(span) * i / count) / 1000 * 1000;
        const bench::Reading r = random.at(DateTime::fromMsecs(t));
        rows.add(t, r.direction, r.avg);
    }
    return rows.finish();
}

// For every hour (or day) from `first` to `last` and each direction, `perSlot(slot)` readings (none
// leaves that hour or day empty) spread over it, with pseudo-random speeds.
ReportDataSet everySlot(bool daily, const DateTime& first, const DateTime& last,
                        const std::function<int(std::int64_t slot)>& perSlot)
{
    const std::int64_t unit = (daily ? 24 : 1) * MsecsPerHour;
    const std::int64_t slotCount = daysBetween(first, last) * (daily ? 1 : 24);
    const std::int64_t start = first.toMsecs();
    bench::RandomReadings random(11);
    SpeedRows rows(daily);
    for (std::int64_t slot = 0; slot < slotCount; ++slot)
        for (const char direction : {'A', 'R'}) {
            const int n = perSlot(slot * 2 + (direction == 'A' ? 0 : 1));
            for (int k = 0; k < n; ++k)
                rows.add(start + slot * unit + unit * k / n, direction, randomSpeed(random));
        }
    return rows.finish();
}

// `count` readings at pseudo-random seconds of the year.
ReportDataSet randomOverYear(std::size_t count)
{
    bench::RandomReadings random(13);
    std::vector<std::int64_t> times;
    const std::int64_t start = kYearFirst.toMsecs();
    for (std::size_t i = 0; i < count; ++i)
        times.push_back(start + (std::int64_t(random.pick(365 * 24)) * 3600 + random.pick(3600)) * 1000);
    std::sort(times.begin(), times.end());
    SpeedRows rows(false);
    for (const std::int64_t t : times)
        rows.add(t, random.pick(2) ? 'A' : 'R', randomSpeed(random));
    return rows.finish();
}

// The daily-count rows of every day from `first` to `last` in both directions.
ReportDataSet dailyCounts(const DateTime& first, const DateTime& last)
{
    bench::RandomReadings random(17);
    ReportDataSet data;
    data.ReportType = RPT_VEHICLES_BY_DAY;
    data.Active = true;
    for (std::int64_t d = first.days(); d <= last.days(); ++d)
        for (const char* direction : {"A", "R"})
            data.DayCounts.push_back({DateTime::fromDays(d), 50 + random.pick(500), direction});
    return data;
}

ReportChartTexts textsFor(int reportType)
{
    static const char* const names[] = {"Number of Vehicles as a Function of Time",
                                        "Number of Over speeding Vehicles as a Function of Time",
                                        "Number of Vehicles as a Function of Day",
                                        "Number of Over speeding Vehicles as a Function of Day",
                                        "Speeds as a Function of Time",
                                        "Speeds as a Function of Day",
                                        "Speed percentiles"};
    ReportChartTexts t;
    t.ReportName = names[reportType];
    t.LabelCount = "Count";
    t.LabelHours = "Hours";
    t.LabelDays = "Days";
    t.LabelSpeed = "Speed (km/h)";
    t.LabelVehPercent = "Vehicles (%)";
    t.Approaching = "Approaching";
    t.Receding = "Receding";
    t.SpeedMin = "Min";
    t.SpeedMax = "Max";
    t.SpeedAvg = "Avg";
    return t;
}

// One chart: what "Show" charts and the rows its query gave.
struct Chart {
    std::string title; // a line of the table
    ReportChartRequest request;
    ReportDataSet data;

    ReportChartModel build() const { return BuildReportChart(request, data, textsFor(request.ReportType)); }
};

Chart chart(std::string title, int reportType, const DateTime& from, const DateTime& to, ReportDataSet data)
{
    return {std::move(title), {reportType, REPORT_DIR_BOTH, from, to, "North Road", "Main Street"}, std::move(data)};
}

struct CaseInfo {
    const char* name;
    const char* title;
    bool tenYears; // counted in the ten-year ratio, else in the one-year ratio
};

const CaseInfo kBaseline = {"baseline", "a week hourly (baseline)", false};

const CaseInfo kCases[] = {
    {"year", "a year, 2,000,000 readings", false},
    {"jagged", "a year, 100,000 readings", false},
    {"quiet", "a year, quiet road, 35,040 readings", false},
    {"sparse", "a year, readings every other hour", false},
    {"random", "a year, 5,000 readings at random", false},
    {"decade", "ten years hourly (custom period)", true},
    {"decadedaily", "ten years of daily speeds", true},
    {"century", "daily counts of a century", true},
    {"widest", "daily counts 0001-01-01 - 9999-12-31", true},
};

const CaseInfo* findCase(const std::string& name)
{
    if (name == kBaseline.name)
        return &kBaseline;
    const auto c = std::find_if(std::begin(kCases), std::end(kCases), [&](const CaseInfo& k) { return name == k.name; });
    return c == std::end(kCases) ? nullptr : c;
}

// The charts of a case in the order they are shown: one, or for "widest" the widest period followed
// by the "Show" of a year that replaces it.
std::vector<Chart> chartsOf(const CaseInfo& info)
{
    const std::string name = info.name;
    const std::string title = info.title;
    std::vector<Chart> charts;
    const auto hourly = [&](const DateTime& from, const DateTime& to, ReportDataSet data) {
        charts.push_back(chart(title, RPT_SPEEDS_BY_HOUR, from, to, std::move(data)));
    };
    if (name == "baseline") {
        // A week of hourly speeds in both directions: 168 hours x 2 directions x 3 series.
        bench::RandomReadings random(3);
        ReportDataSet data = everySlot(false, {2025, 3, 3}, {2025, 3, 9}, [&](std::int64_t) { return 2 + random.pick(3); });
        hourly({2025, 3, 3}, {2025, 3, 9}, std::move(data));
    } else if (name == "year") {
        hourly(kYearFirst, kYearLast, spreadOverYear(2000000));
    } else if (name == "jagged") {
        hourly(kYearFirst, kYearLast, spreadOverYear(100000));
    } else if (name == "quiet") {
        // Nothing from 01:00 to 05:00; in the other 20 hours 2 or 3 readings in each direction, 3 in two
        // of every five: 365 x 20 x 2 x 2.4 = 35,040 readings.
        int busy = 0;
        ReportDataSet data = everySlot(false, kYearFirst, kYearLast, [&](std::int64_t s) {
            const std::int64_t hour = s / 2 % 24;
            if (hour >= 1 && hour < 5)
                return 0;
            const int k = busy++ % 5;
            return k == 0 || k == 3 ? 3 : 2;
        });
        hourly(kYearFirst, kYearLast, std::move(data));
    } else if (name == "sparse") {
        bench::RandomReadings random(5);
        ReportDataSet data = everySlot(false, kYearFirst, kYearLast,
                                       [&](std::int64_t s) { return s / 2 % 2 == 0 ? 1 + random.pick(4) : 0; });
        hourly(kYearFirst, kYearLast, std::move(data));
    } else if (name == "random") {
        hourly(kYearFirst, kYearLast, randomOverYear(5000));
    } else if (name == "decade") {
        bench::RandomReadings random(19);
        ReportDataSet data =
            everySlot(false, kDecadeFirst, kDecadeLast, [&](std::int64_t) { return 2 + random.pick(3); });
        hourly(kDecadeFirst, kDecadeLast, std::move(data));
    } else if (name == "decadedaily") {
        bench::RandomReadings random(23);
        ReportDataSet data =
            everySlot(true, kDecadeFirst, kDecadeLast, [&](std::int64_t) { return 20 + random.pick(61); });
        charts.push_back(
            chart(title, RPT_SPEEDS_BY_DAY, kDecadeFirst, kDecadeLast, std::move(data)));
    } else if (name == "century") {
        charts.push_back(chart(title, RPT_VEHICLES_BY_DAY, {1926, 1, 1}, kDecadeLast,
                               dailyCounts({1926, 1, 1}, kDecadeLast)));
    } else if (name == "widest") {
        charts.push_back(chart(title, RPT_VEHICLES_BY_DAY, {1, 1, 1},
                               {9999, 12, 31}, dailyCounts(kYearFirst, kYearLast)));
        charts.push_back(chart("  then Show of the year's counts", RPT_VEHICLES_BY_DAY, kYearFirst, kYearLast,
                               dailyCounts(kYearFirst, kYearLast)));
    }
    return charts;
}

// ---------------------------------------------------------------------------------------------
// The child: one case at one dpi, its figures written to stdout one line each as they come.

enum Measure { Show, Repaint, Resize, Page, Model };
const char* const kMeasures[] = {"Show", "repaint", "resize", "page", "model"};
constexpr int kMeasureCount = 5;

QSize chartSize(int dpi) { return dpi == 120 ? QSize(1200, 500) : QSize(1500, 800); }

// Counts the paint events of a widget.
class PaintCounter : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// A chart window of the offscreen screen, shown and exposed.
class Window {
public:
    Window(const QSize& size, const QString& pdf) : size_(size), pdf_(pdf)
    {
        view_.installEventFilter(&paints_);
        view_.SetFooterText(QStringLiteral("Tavrik Services"));
        view_.resize(size);
        view_.show();
        const bench::Clock::time_point deadline = bench::Clock::now() + std::chrono::seconds(10);
        while (!(view_.windowHandle() && view_.windowHandle()->isExposed())) {
            if (bench::Clock::now() > deadline)
                throw std::runtime_error("the chart window was not exposed");
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        settle();
    }

    ChartView& view() { return view_; }

    double measure(int which, const Chart& chart)
    {
        double seconds = 0;
        switch (which) {
        case Show: {
            ReportChartModel model = chart.build();
            seconds = painted([&] {
                view_.SetModel(std::move(model));
                view_.repaint();
            });
            break;
        }
        case Model: {
            ReportChartModel model;
            seconds = bench::timeIt([&] { model = chart.build(); });
            break;
        }
        case Repaint:
            seconds = painted([&] { view_.repaint(); });
            break;
        case Resize: {
            const double smaller = painted([&] {
                view_.resize(size_ - QSize(24, 12));
                view_.repaint();
            });
            settle();
            seconds = (smaller + painted([&] {
                           view_.resize(size_);
                           view_.repaint();
                       })) /
                      2;
            break;
        }
        case Page:
            QFile::remove(pdf_);
            seconds = bench::timeIt([&] {
                QPdfWriter writer(pdf_);
                report::SetUpReportPage(writer);
                view_.SetFooterVisible(true);
                report::PaintReportPage(writer,
                                        [this](QPainter& painter, const QRectF& rect) { view_.render(painter, rect); });
                view_.SetFooterVisible(false);
            });
            if (QFileInfo(pdf_).size() <= 0)
                throw std::runtime_error("the page was not written");
        }
        settle();
        return seconds;
    }

private:
    template <class F>
    double painted(F&& f)
    {
        const int before = paints_.count;
        const double seconds = bench::timeIt(std::forward<F>(f));
        if (paints_.count == before)
            throw std::runtime_error("the chart was not painted");
        return seconds;
    }

    QSize size_;
    QString pdf_;
    PaintCounter paints_;
    ChartView view_;
};

std::size_t pointsOf(const ReportChartModel& model)
{
    std::size_t n = 0;
    for (const ChartSeries& s : model.Series)
        n += s.Points.size();
    return n;
}

// One line to the parent.
__attribute__((format(printf, 1, 2))) void say(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::printf("\n");
    std::fflush(stdout);
}

// Caps the address space of this process at `gib` GiB (none for 0), so that a chart too large for the
// machine ends its own case rather than pressing on the other processes. Not under AddressSanitizer,
// whose shadow memory takes terabytes of address space.
void limitMemory(double gib)
{
#ifndef __SANITIZE_ADDRESS__
    if (gib > 0) {
        const auto bytes = static_cast<rlim_t>(gib * 1024 * 1024 * 1024);
        const rlimit limit{bytes, bytes};
        if (::setrlimit(RLIMIT_AS, &limit) != 0)
            throw std::runtime_error("setrlimit failed");
    }
#else
    (void)gib;
#endif
}

// Measures one case at one dpi; `folder` (private to this process) takes the screen set-up and the PDF
// files, `images` (when not empty) the pictures of the charts.
int runChild(int argc, char** argv, const CaseInfo& info, int dpi, int rounds, const QDir& folder,
             const std::string& images)
{
    // One screen of the dpi, fonts following it at one device pixel per pixel, as the tests make it.
    const QString screens = folder.filePath(QStringLiteral("offscreen.json"));
    std::ofstream(screens.toStdString())
        << "{\"screens\": [{\"name\": \"bench\", \"x\": 0, \"y\": 0, \"width\": 1920, \"height\": 1080, "
        << "\"logicalDpi\": " << dpi << ", \"logicalBaseDpi\": 96, \"dpr\": 1}]}\n";
    ::setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screens.toStdString()).c_str(), 1);
    ::setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
    if (!std::getenv("XDG_RUNTIME_DIR"))
        ::setenv("XDG_RUNTIME_DIR", folder.path().toLocal8Bit().constData(), 1);

    const std::vector<Chart> base = chartsOf(kBaseline);
    const std::vector<Chart> charts = chartsOf(info);
    for (std::size_t i = 0; i < charts.size(); ++i)
        say("chart %zu %zu %zu %s", i, charts[i].data.RecordCount(), pointsOf(charts[i].build()), charts[i].title.c_str());
    say("baseline %zu %zu", base[0].data.RecordCount(), pointsOf(base[0].build()));

    QApplication app(argc, argv);
    QLocale::setDefault(QLocale::c());
    const QSize size = chartSize(dpi);
    Window baseWindow(size, folder.filePath(QStringLiteral("baseline.pdf")));
    Window caseWindow(size, folder.filePath(QStringLiteral("case.pdf")));
    // Each "Show" replaces the same chart, as a second click on "Show" does.
    baseWindow.measure(Show, base[0]);
    caseWindow.measure(Show, charts.back());
    const auto save = [&](Window& window, const QString& name) {
        if (!images.empty())
            window.view().grab().save(
                QDir(QString::fromStdString(images)).filePath(QStringLiteral("%1-%2dpi.png").arg(name).arg(dpi)));
    };
    for (int round = 0; round < rounds; ++round) {
        for (int m = 0; m < kMeasureCount; ++m) {
            say("begin b %d", m);
            say("time b %d %.6f", m, baseWindow.measure(m, base[0]));
        }
        for (std::size_t i = 0; i < charts.size(); ++i) {
            for (int m = 0; m < kMeasureCount; ++m) {
                say("begin %zu %d", i, m);
                say("time %zu %d %.6f", i, m, caseWindow.measure(m, charts[i]));
            }
            if (round == rounds - 1)
                save(caseWindow, QStringLiteral("%1-%2").arg(info.name).arg(i + 1));
        }
    }
    save(baseWindow, QStringLiteral("baseline"));
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The parent: runs the children with their time limit and prints the tables.

struct Figure {
    std::vector<double> times;
    std::optional<double> atLeast; // stopped in this measure after that many seconds

    bool measured() const { return !times.empty() || atLeast; }
    double value() const
    {
        if (times.empty())
            return *atLeast;
        std::vector<double> t = times;
        std::sort(t.begin(), t.end());
        const std::size_t n = t.size();
        return n % 2 ? t[n / 2] : (t[n / 2 - 1] + t[n / 2]) / 2;
    }
    // A stop during a later round leaves the rounds before it.
    bool lowerBound() const { return times.empty() && atLeast; }
};

struct ChartResult {
    std::string title;
    std::size_t rows = 0, points = 0;
    Figure figures[kMeasureCount];
};

struct CaseResult {
    const CaseInfo* info = nullptr;
    Figure baseline[kMeasureCount];
    std::size_t baselinePoints = 0;
    std::vector<ChartResult> charts;
    std::string error;
    bool stopped = false;
};

std::vector<std::string> splitWords(const std::string& line)
{
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        const std::size_t j = line.find(' ', i);
        words.push_back(line.substr(i, j == std::string::npos ? std::string::npos : j - i));
        if (j == std::string::npos)
            break;
        i = j + 1;
    }
    return words;
}

// Runs one case at one dpi in a child process, stopped at the time limit.
struct Options {
    int rounds = 3;
    double limit = 600;      // seconds a case may take at one dpi
    double memoryGiB = 8;    // address space of a case's process
    std::string images;      // folder of the pictures; empty: none
};

CaseResult runCase(const CaseInfo& info, int dpi, const Options& options)
{
    CaseResult result;
    result.info = &info;
    QTemporaryDir folder;
    if (!folder.isValid())
        throw std::runtime_error("no temporary folder");
    const std::string folderText = folder.path().toStdString();
    int out[2];
    if (::pipe(out) != 0)
        throw std::runtime_error("pipe failed");
    const std::string dpiText = std::to_string(dpi), roundsText = std::to_string(options.rounds),
                      memoryText = std::to_string(options.memoryGiB);
    std::vector<const char*> args = {"bench_report_chart", "--child", info.name, dpiText.c_str(),
                                     roundsText.c_str(), folderText.c_str(), memoryText.c_str()};
    if (!options.images.empty())
        args.push_back(options.images.c_str());
    args.push_back(nullptr);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL); // ends with this process
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::execv("/proc/self/exe", const_cast<char* const*>(args.data()));
        std::perror("execv");
        ::_exit(127);
    }
    ::close(out[1]);

    const bench::Clock::time_point start = bench::Clock::now();
    const bench::Clock::time_point deadline = start + std::chrono::duration_cast<bench::Clock::duration>(
                                                          std::chrono::duration<double>(options.limit));
    std::string pending;
    std::optional<std::pair<std::string, int>> inMeasure; // who ("b" or the chart's index) and measure
    bench::Clock::time_point measureStart = start;
    const auto figure = [&](const std::string& who, int m) -> Figure* {
        if (m < 0 || m >= kMeasureCount)
            return nullptr;
        if (who == "b")
            return &result.baseline[m];
        const std::size_t i = std::strtoul(who.c_str(), nullptr, 10);
        return i < result.charts.size() ? &result.charts[i].figures[m] : nullptr;
    };
    const auto take = [&](const std::string& line) {
        const std::vector<std::string> w = splitWords(line);
        if (w.size() >= 5 && w[0] == "chart") {
            ChartResult c;
            c.rows = std::strtoul(w[2].c_str(), nullptr, 10);
            c.points = std::strtoul(w[3].c_str(), nullptr, 10);
            std::size_t at = 0;
            for (int k = 0; k < 4; ++k)
                at = line.find(' ', at) + 1;
            c.title = line.substr(at);
            result.charts.push_back(c);
        } else if (w.size() == 3 && w[0] == "baseline") {
            result.baselinePoints = std::strtoul(w[2].c_str(), nullptr, 10);
        } else if (w.size() == 3 && w[0] == "begin") {
            inMeasure.emplace(w[1], std::atoi(w[2].c_str()));
            measureStart = bench::Clock::now();
        } else if (w.size() == 4 && w[0] == "time") {
            if (Figure* f = figure(w[1], std::atoi(w[2].c_str())))
                f->times.push_back(std::strtod(w[3].c_str(), nullptr));
            inMeasure.reset();
        }
    };
    for (;;) {
        const double left = bench::seconds(deadline - bench::Clock::now());
        pollfd p{out[0], POLLIN, 0};
        const int ready = left > 0 ? ::poll(&p, 1, static_cast<int>(std::min(left * 1000 + 1, 60000.0))) : 0;
        if (ready == 0 && bench::Clock::now() < deadline)
            continue;
        if (ready == 0) {
            ::kill(pid, SIGKILL);
            result.stopped = true;
            if (inMeasure)
                if (Figure* f = figure(inMeasure->first, inMeasure->second))
                    f->atLeast = bench::seconds(bench::Clock::now() - measureStart);
            break;
        }
        if (ready < 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        pending.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t eol; (eol = pending.find('\n')) != std::string::npos; pending.erase(0, eol + 1))
            take(pending.substr(0, eol));
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!result.stopped && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
        result.error = WIFSIGNALED(status) ? "the case's process was ended by signal " + std::to_string(WTERMSIG(status))
                                           : "the case's process failed (see above)";
    return result;
}

// "  1.234   12.3x", the ratio to the baseline's same measure; "> " for a measure stopped at the limit.
std::string cell(const Figure& f, const Figure& base, double* ratio)
{
    char text[64];
    if (!f.measured() || base.times.empty()) {
        std::snprintf(text, sizeof text, "%17s", "-");
        return text;
    }
    const double r = f.value() / base.value();
    *ratio = r;
    char figures[48];
    std::snprintf(figures, sizeof figures, "%s%.3f %7.1fx", f.lowerBound() ? "> " : "", f.value(), r);
    std::snprintf(text, sizeof text, "%17s", figures);
    return text;
}

std::string commas(std::size_t n)
{
    const std::string digits = std::to_string(n);
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            text += ',';
        text += digits[i];
    }
    return text;
}

void printTable(int dpi, int rounds, const std::vector<CaseResult>& results, double& worst1, double& worst10,
                bool& any1, bool& any10)
{
    const QSize size = chartSize(dpi);
    std::printf("\n%d dpi, chart %d x %d: seconds (median of %d round(s)) and x the baseline of the same process\n",
                dpi, size.width(), size.height(), rounds);
    std::printf("%-38s %10s", "case", "points");
    for (const char* measure : kMeasures)
        std::printf(" %17s", measure);
    std::printf("\n");
    // The baseline: the median of the children's medians.
    Figure base[kMeasureCount];
    std::size_t basePoints = 0;
    for (const CaseResult& r : results) {
        basePoints = std::max(basePoints, r.baselinePoints);
        for (int m = 0; m < kMeasureCount; ++m)
            if (!r.baseline[m].times.empty())
                base[m].times.push_back(r.baseline[m].value());
    }
    std::printf("%-38s %10s", kBaseline.title, commas(basePoints).c_str());
    for (const Figure& f : base)
        f.times.empty() ? std::printf(" %17s", "-") : std::printf(" %8.3f %8s", f.value(), "");
    std::printf("\n");
    for (const CaseResult& r : results) {
        for (const ChartResult& c : r.charts) {
            std::printf("%-38s %10s", c.title.c_str(), commas(c.points).c_str());
            for (int m = 0; m < kMeasureCount; ++m) {
                double ratio = -1;
                std::printf(" %s", cell(c.figures[m], r.baseline[m], &ratio).c_str());
                if (ratio >= 0 && m != Model) {
                    (r.info->tenYears ? worst10 : worst1) = std::max(r.info->tenYears ? worst10 : worst1, ratio);
                    (r.info->tenYears ? any10 : any1) = true;
                }
            }
            std::printf("\n");
        }
        if (r.stopped)
            std::printf("    (%s: stopped at the time limit)\n", r.info->name);
        if (!r.error.empty())
            std::printf("    (%s: %s)\n", r.info->name, r.error.c_str());
    }
}

[[noreturn]] void usage(int status)
{
    std::fprintf(status ? stderr : stdout,
                 "usage: bench_report_chart [--rounds N] [--limit SECONDS] [--memory GIB] [--cases NAME,...] "
                 "[--dpi 96|120] [--images FOLDER]\n"
                 "  --rounds  rounds of each measure, the median kept (3)\n"
                 "  --limit   seconds a case may take at one dpi before it is stopped (600)\n"
                 "  --memory  GiB of address space a case may take, 0 for no limit (8)\n"
                 "  --images  saves each chart as shown, as PNG files in FOLDER\n"
                 "cases (all by default):\n");
    for (const CaseInfo& c : kCases)
        std::fprintf(status ? stderr : stdout, "  %-12s %s\n", c.name, c.title);
    std::exit(status);
}

} // namespace

int main(int argc, char** argv)
{
    try {
        // --child CASE DPI ROUNDS FOLDER [IMAGES]: one case, run by the parent below.
        if (argc >= 7 && std::strcmp(argv[1], "--child") == 0) {
            const CaseInfo* info = findCase(argv[2]);
            if (!info)
                throw std::invalid_argument(std::string("unknown case ") + argv[2]);
            limitMemory(std::strtod(argv[6], nullptr));
            int appArgc = 1;
            return runChild(appArgc, argv, *info, std::atoi(argv[3]), std::max(1, std::atoi(argv[4])),
                            QDir(QString::fromLocal8Bit(argv[5])), argc >= 8 ? argv[7] : "");
        }
        Options options;
        std::vector<int> dpis = {96, 120};
        std::vector<const CaseInfo*> cases;
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            if (arg == "--help" || arg == "-h")
                usage(0);
            if (i + 1 >= argc)
                usage(2);
            const std::string value = argv[++i];
            if (arg == "--rounds") {
                options.rounds = std::max(1, std::atoi(value.c_str()));
            } else if (arg == "--limit") {
                options.limit = std::strtod(value.c_str(), nullptr);
                if (!(options.limit > 0))
                    usage(2);
            } else if (arg == "--memory") {
                options.memoryGiB = std::strtod(value.c_str(), nullptr);
                if (!(options.memoryGiB >= 0))
                    usage(2);
            } else if (arg == "--dpi") {
                if (value != "96" && value != "120")
                    usage(2);
                dpis = {std::atoi(value.c_str())};
            } else if (arg == "--images") {
                options.images = QDir(QString::fromStdString(value)).absolutePath().toStdString();
                QDir().mkpath(QString::fromStdString(options.images));
            } else if (arg == "--cases") {
                std::string list = value;
                std::replace(list.begin(), list.end(), ',', ' ');
                for (const std::string& name : splitWords(list)) {
                    const CaseInfo* c = findCase(name);
                    if (!c || c == &kBaseline) {
                        std::fprintf(stderr, "unknown case %s\n", name.c_str());
                        usage(2);
                    }
                    cases.push_back(c);
                }
            } else {
                usage(2);
            }
        }
        if (cases.empty())
            for (const CaseInfo& c : kCases)
                cases.push_back(&c);

        std::printf("report chart: %zu case(s) at %zu dpi setting(s), %d round(s), at most %.0f s and %g GiB a case\n",
                    cases.size(), dpis.size(), options.rounds, options.limit, options.memoryGiB);
        std::map<int, std::vector<CaseResult>> results;
        for (const int dpi : dpis)
            for (const CaseInfo* c : cases) {
                std::printf("  %d dpi: %s ...\n", dpi, c->title);
                std::fflush(stdout);
                const bench::Clock::time_point start = bench::Clock::now();
                results[dpi].push_back(runCase(*c, dpi, options));
                std::printf("    %.1f s\n", bench::seconds(bench::Clock::now() - start));
                std::fflush(stdout);
            }
        double worst1 = 0, worst10 = 0;
        bool any1 = false, any10 = false;
        for (const int dpi : dpis)
            printTable(dpi, options.rounds, results[dpi], worst1, worst10, any1, any10);
        std::printf("\nShow: the model set and painted; resize: one step (24 x 12 px) and its paint;\n"
                    "page: the printed page into a PDF file; model: the model built from the rows (not in the worst ratios).\n"
                    "\">\": stopped at the time limit in that measure.\n");
        const auto ratio = [](bool any, double r) {
            char text[32];
            std::snprintf(text, sizeof text, any ? "%.2f" : "n/a", r);
            return std::string(text);
        };
        std::printf("worst one-year ratio: %s, worst ten-year ratio: %s\n", ratio(any1, worst1).c_str(),
                    ratio(any10, worst10).c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
