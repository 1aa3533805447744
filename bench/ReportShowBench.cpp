// Times "Show" of the Report tab for a full year of one sign, each report beside one plain scan of
// the same readings (the sign's readings of that year) measured in the same run:
//
//   bench_report_show [readings of the sign in the year] [rounds]   (defaults: 2000000, 3)
//
// The database is a copy of the template database; the sign's readings are spread evenly over 2025
// in both directions. For each report the steps of "Show" are timed apart (run the report's
// statements in their snapshot, build the chart model, draw the chart into a 1500 x 800 image), then the
// whole "Show" of the tab followed by one paint of its chart; then the first read of the raw list
// after "Show", which copies the readings into the working table. Each figure is the best of the rounds.
// Runs without a display (offscreen platform).

#include "BenchDatabase.h"

#include "workstation/rules/ReportChartModel.h"
#include "workstation/rules/ReportPeriods.h"
#include "workstation/store/RadarData.h"
#include "workstation/ui/report/ChartView.h"
#include "workstation/ui/report/ReportTab.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QImage>
#include <QAbstractButton>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

using namespace velomet;

namespace {

const int kSign = 1;
const QSize kImageSize(1500, 800);

} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::size_t readings = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 2000000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    int appArgc = 1;
    QApplication app(appArgc, argv);
    int rc = 0;
    try {
        const testsupport::TempDir folder;
        const std::string path = folder / "velomet2024.fdb";
        {
            bench::copyTemplate(VELOMET_TEMPLATE_DB, path);
            db::Attachment att = db::Attachment::attach(path, bench::connectOptions());
            const double seconds =
                bench::timeIt([&] { bench::insertSpread(att, readings, {2025, 1, 1}, {2026, 1, 1}, kSign, kSign, 1); });
            std::printf("%zu readings of sign %d over 2025, inserted in %.1f s\n", readings, kSign, seconds);
        }

        TdmRadar radar(path);
        if (!radar.CreationError().empty())
            throw std::runtime_error(radar.CreationError());
        DeviceRow sign;
        sign.ID = kSign;
        sign.DEV_NAME = "North Road";
        const auto [yearFrom, yearTo] = ReportPeriodBounds({2025, 1, 1}, {2025, 12, 31});

        translation::Dispatcher dispatcher;
        ReportTab tab(radar, dispatcher);
        tab.resize(1500, 900);
        tab.SetCurrentDevice(sign);
        tab.PeriodTypeButtons->button(PERIOD_YEARS)->click();
        tab.Activated(); // selects 2025
        ChartView view;

        std::int64_t scanned = 0;
        double scan = 0;
        double rawList = 0;
        struct Row {
            double query = 0, model = 0, render = 0, show = 0;
            std::size_t rows = 0, categories = 0;
        } rows[RPT_SPEED_PERCENTILES + 1];
        const char* names[] = {"vehicles by hour", "over speeding by hour", "vehicles by day", "over speeding by day",
                               "speeds by hour", "speeds by day", "speed percentiles"};
        for (int round = 0; round < rounds; ++round) {
            bench::keepBest(scan, bench::timeIt([&] {
                db::Transaction tra(radar.Connection(), db::Transaction::Mode::ReadOnly);
                db::Statement st(tra, "select count(*) from VEHICLES where EX_DEVICE_ID = ? and CAPTURED_TIME >= ? "
                                      "and CAPTURED_TIME < ?");
                st.setInt(0u, kSign).setDateTime(1u, yearFrom).setDateTime(2u, yearTo);
                scanned = st.executeReturning(tra).getInt64(0);
            }));
            for (int report = RPT_VEHICLES_BY_HOUR; report <= RPT_SPEED_PERCENTILES; ++report) {
                Row& r = rows[report];
                const int dir = report == RPT_SPEED_PERCENTILES ? REPORT_DIR_APPROACHING : REPORT_DIR_BOTH;
                std::shared_ptr<ReportResult> result;
                bench::keepBest(r.query, bench::timeIt([&] {
                    result = radar.CreateReport({kSign, yearFrom, yearTo, ReportDirectionLetter(report, dir), report, dir});
                }));
                const ReportDataSet* data = &result->Data();
                ReportChartModel model;
                ReportChartTexts texts;
                texts.ReportName = names[report];
                bench::keepBest(r.model, bench::timeIt([&] {
                    model = BuildReportChart({report, dir, {2025, 1, 1}, {2025, 12, 31}, "North Road", ""}, *data, texts);
                }));
                r.rows = data->RecordCount();
                r.categories = model.Categories.size();
                view.SetModel(std::move(model));
                bench::keepBest(r.render, bench::timeIt([&] { view.RenderImage(kImageSize); }));

                tab.cbSelectGraphicReport->setCurrentIndex(report);
                tab.DirectionButtons->button(dir)->setChecked(true);
                bench::keepBest(r.show, bench::timeIt([&] {
                    tab.CreateReportAction()->trigger();
                    tab.Chart()->RenderImage(kImageSize);
                }));
                if (report == RPT_VEHICLES_BY_HOUR)
                    bench::keepBest(rawList, bench::timeIt([&] { tab.Report()->OpenRawData(); }));
            }
        }
        std::printf("best of %d round(s); the baseline counts %lld readings of the sign in 2025\n", rounds,
                    static_cast<long long>(scanned));
        std::printf("baseline: one plain scan of the sign's readings of the year: %.3f s\n", scan);
        std::printf("  %-22s %8s %10s %8s %8s %8s %8s %8s\n", "report (a year)", "rows", "categories", "query",
                    "model", "render", "Show", "x scan");
        for (int report = RPT_VEHICLES_BY_HOUR; report <= RPT_SPEED_PERCENTILES; ++report) {
            const Row& r = rows[report];
            std::printf("  %-22s %8zu %10zu %8.3f %8.3f %8.3f %8.3f %8.2f\n", names[report], r.rows, r.categories,
                        r.query, r.model, r.render, r.show, r.show / scan);
        }
        std::printf("(query, model, render: the steps apart; Show: the tab's whole \"Show\" and one paint)\n");
        std::printf("the raw list's first read after \"Show\" (copies the year into the working table): %.3f s, "
                    "%.2f x scan\n",
                    rawList, rawList / scan);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        rc = 1;
    }
    return rc;
}
