/*
 * A GoogleTest suite that drives the report tab widget against a fixture database of radar signs
 * and checks its dates, lists, charts, captions and texts. ReportTabTest builds on
 * ReportDatabaseTest, which supplies `radar` and `addReadings`. It sends message boxes into
 * `errors`, and its tab's status and caption signals into `statusTexts` and `captions`. Each test
 * adds signs and readings, builds the tab with makeTab, and picks a sign with SetCurrentDevice
 * before Activated so that the tab reads the sign's period. It then works the controls as a user
 * would and triggers the Show action, checking the ReportChartModel and the report's request. Some
 * tests save screenshots into REPORT_SCREENSHOT_DIR for a person to look at.
 */
#include "common/QtText.h"
#include "tests/store/reports/ReportFixture.h"
#include "widgets/MessageBoxes.h"
#include "workstation/ui/report/ChartView.h"
#include "workstation/ui/report/ReportTab.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QChart>
#include <QLabel>
#include <QTableView>
#include <QToolButton>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace velomet;

namespace {

// Copies the combo box texts in display order, so comparisons check order as well as content; an
// empty box gives an empty vector.
std::vector<std::string> itemsOf(const QComboBox* box)
{
    std::vector<std::string> items;
    for (int i = 0; i < box->count(); ++i)
        items.push_back(box->itemText(i).toStdString());
    return items;
}

// Keeps only year, month and day, so the result compares equal to the three-field DateTime
// literals that the tests expect.
DateTime dateOf(const QDateEdit* edit)
{
    const QDate d = edit->date();
    return {d.year(), d.month(), d.day()};
}

// Traffic of a fixture sign from `first` to `last`: from 06:00 to 22:59 a few vehicles each hour in
// both directions, more at 08:00 and 17:00; no receding traffic on Sundays.
std::vector<Reading> traffic(const DateTime& first, const DateTime& last)
{
    // Readings are appended day by day and hour by hour, so they come out in time order.
    std::vector<Reading> readings;
    // A fixed seed makes the fixture traffic identical on every run, which the exact counts in the
    // tests rely on.
    unsigned seed = 7;
    auto next = [&seed](int range) {
        // Linear congruential step; unsigned arithmetic wraps modulo 2^32, so overflow is well
        // defined.
        seed = seed * 1103515245u + 12345u;
        // Uses the higher bits and returns a value from 0 to range - 1; for example, next(3) gives
        // 0, 1 or 2.
        return static_cast<int>((seed >> 16) % static_cast<unsigned>(range));
    };
    // Both ends are inclusive, so traffic({2024, 9, 16}, {2024, 9, 16}) yields a single day.
    for (DateTime day = first; day <= last; day = day.addDays(1))
        for (int hour = 6; hour < 23; ++hour) {
            // Rush hours multiply the count by four, so an 08:00 hour can reach 4 * 3 + 1 = 13
            // approaching vehicles.
            const int rush = hour == 8 || hour == 17 ? 4 : 1;
            for (char dir : {'A', 'R'}) {
                // ISO day 7 is Sunday; for example, 2024-09-01 and 2024-09-08 are Sundays without
                // receding readings.
                if (dir == 'R' && day.isoDayOfWeek() == 7)
                    continue;
                // Approaching traffic gets one extra vehicle, so each hour has at least 2
                // approaching and 1 receding reading outside Sundays.
                const int count = rush * (1 + next(3)) + (dir == 'A' ? 1 : 0);
                for (int i = 0; i < count; ++i) {
                    // The base value runs from 30 to 64, plus 10 for hours 21 and 22.
                    const int avg = 30 + next(35) + (hour > 20 ? 10 : 0);
                    // Minute and second are random; the last three values are avg - 3, avg + 3 and
                    // avg.
                    readings.push_back({{day.year, day.month, day.day, hour, next(60), next(60)},
                                        dir, 50, avg - 3, avg + 3, avg});
                }
            }
        }
    return readings;
}

// Fixture that keeps one tab per test, the signal texts it emitted, and the message box texts it
// raised.
class ReportTabTest : public ReportDatabaseTest {
protected:
    // The base fixture's SetUp runs first, so `radar` exists before any test code uses it.
    void SetUp() override
    {
        ReportDatabaseTest::SetUp();
        // Replaces message boxes with a handler that records only the message text; the previous
        // handler is kept so TearDown can restore it.
        oldHandler = widgets::setMessageBoxHandler(
            [this](QWidget*, widgets::MessageKind, const QString&, const QString& text, const QString&) {
                errors.push_back(text.toStdString());
            });
    }
    // Destroys the tab first, while the handler capturing `this` and the base fixture's objects
    // are still in place.
    void TearDown() override
    {
        tab.reset();
        widgets::setMessageBoxHandler(oldHandler);
        ReportDatabaseTest::TearDown();
    }

    // A sign with a name and location that chart titles must show as plain text.
    DeviceRow addSign(const std::string& name, const std::string& location)
    {
        // Each sign its own identifier: the database keeps one row per identifier.
        const std::string ident = std::to_string(100042 + signsAdded++);
        // Creates the sign, then sets its name and location in a separate committed transaction.
        const int id = radar->CreateNewDevice(ident, {2024, 9, 15}, 45.5f, -73.6f);
        db::Transaction tra(radar->Connection());
        db::Statement st(tra, "update DEVICES set DEV_NAME = ?, RADARLOCATION = ? where ID = ?");
        st.setString(0u, name).setString(1u, location).setInt(2u, id).execute(tra);
        tra.commit();
        // Reads the row back from the device list, so the test works with the values stored in the
        // database; it throws if the new id is missing.
        for (const DeviceRow& row : radar->Devices())
            if (row.ID == id)
                return row;
        throw std::runtime_error("sign not listed");
    }

    // Counts the signs added in this test, giving each one its own identifier starting at 100042.
    int signsAdded = 0;

    // Builds a new tab; a second call destroys the previous tab through the unique_ptr, along with
    // its connections.
    void makeTab()
    {
        // Built with whatever language the dispatcher holds at that moment, which the language
        // tests rely on.
        tab = std::make_unique<ReportTab>(*radar, dispatcher);
        QObject::connect(tab.get(), &ReportTab::StatusTextChanged,
                         [this](const QString& t) { statusTexts.push_back(t.toStdString()); });
        QObject::connect(tab.get(), &ReportTab::RawDataCaptionChanged,
                         [this](const QString& t) { captions.push_back(t.toStdString()); });
        // Showing the tab at a fixed size lets isVisible checks and grabbed pictures work, since a
        // widget counts as visible only when it and its parents are shown.
        tab->resize(1547, 880);
        tab->show();
        // Runs the pending show and layout events before the test goes on.
        QApplication::processEvents();
    }

    void choosePeriodType(int type)
    {
        // click() toggles the button and emits its signals as a user click would.
        tab->PeriodTypeButtons->button(type)->click();
    }
    void chooseQuickItem(int index)
    {
        // setCurrentIndex does not emit activated, which Qt sends only for user choices, so the
        // signal is emitted by hand.
        tab->cbReportQuickSelectPeriod->setCurrentIndex(index);
        emit tab->cbReportQuickSelectPeriod->activated(index);
    }
    void chooseReport(int report)
    {
        // Same approach as chooseQuickItem: selection first, then the user signal the tab listens
        // to.
        tab->cbSelectGraphicReport->setCurrentIndex(report);
        emit tab->cbSelectGraphicReport->activated(report);
    }
    // Sets the pickers directly, without any quick-list or period-type step.
    void setDates(const DateTime& from, const DateTime& to)
    {
        tab->editReportDataFrom->setDate(QDate(from.year, from.month, from.day));
        tab->editReportDataTo->setDate(QDate(to.year, to.month, to.day));
    }
    // The model behind the chart view, holding the title, legend, series, categories and marker
    // that the tests check.
    const ReportChartModel& chart() const { return tab->Chart()->Model(); }

    translation::Dispatcher dispatcher;
    std::unique_ptr<ReportTab> tab;
    // Filled by the signal connections made in makeTab and by the message box handler.
    std::vector<std::string> statusTexts, captions, errors;
    // Restored in TearDown so later tests get the original message box behaviour.
    widgets::MessageBoxHandler oldHandler;
};

TEST_F(ReportTabTest, FirstShowingSetsThePeriodOfTheSignOncePerSign)
{
    // Each case gives the first and last reading days of a fresh sign and the dates, quick list
    // and visibility expected after the first Activated.
    const struct {
        int periodType;
        DateTime first, last;
        DateTime from, to;
        std::vector<std::string> list;
        bool quickVisible;
    } cases[] = {
        {PERIOD_CUSTOM, {2024, 8, 1}, {2024, 9, 15}, {2024, 9, 8}, {2024, 9, 15}, {}, false},
        {PERIOD_CUSTOM, {2024, 9, 12}, {2024, 9, 15}, {2024, 9, 12}, {2024, 9, 15}, {}, false},
        {PERIOD_MONTHS, {2024, 8, 1}, {2024, 9, 15}, {2024, 9, 1}, {2024, 9, 30}, {"2024-09", "2024-08"}, true},
        {PERIOD_WEEKS, {2024, 12, 30}, {2025, 1, 2}, {2024, 12, 30}, {2025, 1, 5}, {"2025-01"}, true},
        {PERIOD_YEARS, {2026, 12, 31}, {2027, 1, 2}, {2027, 1, 1}, {2027, 12, 31}, {"2027", "2026"}, true},
        {PERIOD_DAYS, {2024, 9, 14}, {2024, 9, 15}, {2024, 9, 15}, {2024, 9, 15}, {"2024-09-15", "2024-09-14"}, true},
    };
    // The custom cases show that the period is the last eight days, such as 09-08 to 09-15, unless
    // the readings start later (09-12). The weeks case shows that 2024-12-30 lies in ISO week
    // 2025-01, whose Sunday is 2025-01-05. Lists run from newest to oldest.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.periodType) + " " + c.first.dateText());
        // Empties the readings so each case sees only its own two readings, although every case
        // adds a new sign.
        radar->Connection().executeAutoCommit("delete from VEHICLES");
        const DeviceRow sign = addSign("North Road", "Main St.");
        // One approaching reading at 09:00 on the first day and one receding reading at 18:00 on
        // the last day; 3600000 ms is one hour.
        addReadings(sign.ID, {{c.first.addMsecs(9 * 3600000)}, {c.last.addMsecs(18 * 3600000), 'R'}});
        makeTab();
        // The period type is chosen before a sign is set, so Activated must apply it when it reads
        // the range.
        choosePeriodType(c.periodType);
        // Clears earlier texts so the check below sees only what Activated emits: the loading
        // text, then an empty text.
        statusTexts.clear();
        tab->SetCurrentDevice(sign);
        tab->Activated();
        EXPECT_TRUE(tab->CurrRadarRangeSet());
        EXPECT_EQ(dateOf(tab->editReportDataFrom), c.from);
        EXPECT_EQ(dateOf(tab->editReportDataTo), c.to);
        EXPECT_EQ(itemsOf(tab->cbReportQuickSelectPeriod), c.list);
        EXPECT_EQ(tab->cbReportQuickSelectPeriod->isVisible(), c.quickVisible);
        EXPECT_EQ(tab->editReportDataFrom->isVisible(), !c.quickVisible);
        EXPECT_EQ(statusTexts, (std::vector<std::string>{"Loading data for the selected period.", ""}));

        // Shown again for the same sign: nothing is read or changed.
        setDates({2020, 1, 1}, {2020, 1, 2});
        // The dates set by hand survive, and the status count stays at 2, which shows the range is
        // read only once per sign.
        tab->Activated();
        EXPECT_EQ(dateOf(tab->editReportDataFrom), (DateTime{2020, 1, 1}));
        EXPECT_EQ(statusTexts.size(), 2u);
        // Another selection: read again.
        tab->SetCurrentDevice(sign);
        // Setting the same sign again still counts as a new selection and clears the flag.
        EXPECT_FALSE(tab->CurrRadarRangeSet());
        tab->Activated();
        EXPECT_EQ(dateOf(tab->editReportDataFrom), c.from);
    }
    // No case may raise a message box.
    EXPECT_EQ(errors, std::vector<std::string>{});
}

TEST_F(ReportTabTest, PeriodTypesAndQuickSelection)
{
    const DeviceRow sign = addSign("North Road", "Main St.");
    // Ten days ending on 2024-09-03; 2024-08-25 is a Sunday in ISO week 34.
    addReadings(sign.ID, traffic({2024, 8, 25}, {2024, 9, 3}));
    makeTab();
    tab->SetCurrentDevice(sign);
    tab->Activated();
    // Custom period by default: eight days ending at 09-03, which starts on 08-27.
    EXPECT_EQ(dateOf(tab->editReportDataFrom), (DateTime{2024, 8, 27}));

    choosePeriodType(PERIOD_WEEKS);
    // Readings span ISO weeks 34 to 36; choosing Weeks selects the newest one, Monday 09-02 to
    // Sunday 09-08.
    EXPECT_EQ(itemsOf(tab->cbReportQuickSelectPeriod), (std::vector<std::string>{"2024-36", "2024-35", "2024-34"}));
    EXPECT_EQ(dateOf(tab->editReportDataFrom), (DateTime{2024, 9, 2}));
    EXPECT_EQ(dateOf(tab->editReportDataTo), (DateTime{2024, 9, 8}));
    // Index 1 is week 35, Monday 08-26 to Sunday 09-01.
    chooseQuickItem(1);
    EXPECT_EQ(dateOf(tab->editReportDataFrom), (DateTime{2024, 8, 26}));
    EXPECT_EQ(dateOf(tab->editReportDataTo), (DateTime{2024, 9, 1}));
    EXPECT_FALSE(tab->editReportDataFrom->isVisible());

    // Back to Custom: the pickers show the dates of the last quick selection; the list is empty.
    choosePeriodType(PERIOD_CUSTOM);
    EXPECT_TRUE(tab->editReportDataFrom->isVisible());
    EXPECT_FALSE(tab->cbReportQuickSelectPeriod->isVisible());
    EXPECT_EQ(tab->cbReportQuickSelectPeriod->count(), 0);
    EXPECT_EQ(dateOf(tab->editReportDataFrom), (DateTime{2024, 8, 26}));

    // A week that its year does not have: the error box, and the dates stay.
    choosePeriodType(PERIOD_WEEKS);
    // Appended after the three real weeks, so it is at index 3; 2023 has only 52 ISO weeks.
    tab->cbReportQuickSelectPeriod->addItem("2023-53");
    chooseQuickItem(3);
    // The handler records only the text of the box.
    EXPECT_EQ(errors, (std::vector<std::string>{"(2023, 53, 1) is not a valid DateWeek triplet"}));
    // These are the dates of week 36, set when Weeks was chosen again, and not those of the
    // rejected item.
    EXPECT_EQ(dateOf(tab->editReportDataFrom), (DateTime{2024, 9, 2}));
    EXPECT_EQ(dateOf(tab->editReportDataTo), (DateTime{2024, 9, 8}));
}

TEST_F(ReportTabTest, SignWithoutReadingsShowsTheZeroDateAndEmptyLists)
{
    // No readings are added, so the sign has no range.
    const DeviceRow sign = addSign("Empty", "");
    makeTab();
    setDates({2024, 1, 1}, {2024, 1, 31});
    tab->SetCurrentDevice(sign);
    tab->Activated();
    // With no readings, Activated replaces the dates set before it with the zero date.
    EXPECT_EQ(dateOf(tab->editReportDataFrom), DateTime::zero());
    EXPECT_EQ(dateOf(tab->editReportDataTo), DateTime::zero());
    // The dates are set again so the loop can check that changing the period type leaves them
    // alone.
    setDates({2024, 1, 1}, {2024, 1, 31});
    for (int type : {PERIOD_DAYS, PERIOD_WEEKS, PERIOD_MONTHS, PERIOD_YEARS}) {
        choosePeriodType(type);
        EXPECT_EQ(tab->cbReportQuickSelectPeriod->count(), 0);
        EXPECT_EQ(dateOf(tab->editReportDataFrom), (DateTime{2024, 1, 1}));
    }
    // Without a sign the tab reads nothing.
    tab->SetCurrentDevice(std::nullopt);
    statusTexts.clear();
    // Without a sign, Activated neither reads a range nor reports a status.
    tab->Activated();
    EXPECT_FALSE(tab->CurrRadarRangeSet());
    EXPECT_TRUE(statusTexts.empty());
}

TEST_F(ReportTabTest, ShowDrawsEachReport)
{
    const DeviceRow sign = addSign("North Road", "Main St.");
    addReadings(sign.ID, traffic({2024, 9, 1}, {2024, 9, 8}));
    // A reading at midnight on the day after the period; the request's end of 23:59:59.999 leaves
    // it out.
    addReadings(sign.ID, {{{2024, 9, 9, 0, 0, 0}, 'A', 50, 10, 20, 15}}); // after the period
    makeTab();
    tab->SetCurrentDevice(sign);
    tab->Activated();
    const struct {
        int report, dir;
        // 'B' means both directions appear in the raw data.
        char loaded; // directions in the working table: 'A', 'R' or 'B'
        std::vector<std::string> legend;
        std::size_t categories;
    } cases[] = {
        {RPT_VEHICLES_BY_HOUR, REPORT_DIR_BOTH, 'B', {"APPROCHING", "RECEIDING"}, 24},
        {RPT_OVERSPEED_BY_HOUR, REPORT_DIR_RECEDING, 'R', {"RECEIDING"}, 24},
        {RPT_VEHICLES_BY_DAY, REPORT_DIR_BOTH, 'B', {"APPROCHING", "RECEIDING"}, 8},
        {RPT_OVERSPEED_BY_DAY, REPORT_DIR_APPROACHING, 'A', {"APPROCHING"}, 8},
        {RPT_SPEEDS_BY_HOUR, REPORT_DIR_BOTH, 'B',
         {"APPROCHINGMIN", "APPROCHINGMAX", "APPROCHINGAVG", "RECEIDINGMIN", "RECEIDINGMAX", "RECEIDINGAVG"}, 8 * 17},
        {RPT_SPEEDS_BY_DAY, REPORT_DIR_RECEDING, 'R', {"RECEIDINGMIN", "RECEIDINGMAX", "RECEIDINGAVG"}, 6}, // no receding traffic on Sundays
        {RPT_SPEED_PERCENTILES, REPORT_DIR_BOTH, 'A', {"APPROCHING"}, 0},
    };
    // Each iteration sets the report, direction and dates again before Show, so results do not
    // depend on the previous case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report);
        chooseReport(c.report);
        tab->DirectionButtons->button(c.dir)->setChecked(true);
        setDates({2024, 9, 1}, {2024, 9, 8});
        // Disabled beforehand so the check below shows that Show enables printing.
        tab->PrintReportAction()->setEnabled(false);
        captions.clear();
        tab->CreateReportAction()->trigger();
        EXPECT_EQ(errors, std::vector<std::string>{});
        EXPECT_EQ(chart().Legend(), c.legend);
        EXPECT_EQ(chart().Categories.size(), c.categories);
        // The title has three lines: the report name as shown in the combo, the period, and the
        // sign's name and location.
        EXPECT_EQ(chart().Title, (std::vector<std::string>{tab->cbSelectGraphicReport->currentText().toStdString(),
                                                           "2024-09-01 - 2024-09-08", "North Road - Main St."}));
        EXPECT_EQ(captions, (std::vector<std::string>{"North Road - 2024-09-01 to 2024-09-08"}));
        EXPECT_TRUE(tab->PrintReportAction()->isEnabled());
        ASSERT_TRUE(tab->Report());
        EXPECT_EQ(tab->Report()->Request().Sign, sign.ID);
        EXPECT_EQ(tab->Report()->Request().From, (DateTime{2024, 9, 1}));
        // The request runs to the last millisecond of the end day.
        EXPECT_EQ(tab->Report()->Request().To, (DateTime{2024, 9, 8, 23, 59, 59, 999}));
        // Records which directions appear among the loaded raw rows; for 'B' both must be present.
        bool a = false, r = false;
        for (const RawDataRow& row : tab->Report()->RawData()) {
            a |= row.DIRECTION == "A";
            r |= row.DIRECTION == "R";
        }
        EXPECT_EQ(a, c.loaded != 'R');
        EXPECT_EQ(r, c.loaded != 'A');
    }
    // After the loop the percentile chart is on screen; its marker text is the truncated Y of
    // point 85 of the first series.
    EXPECT_TRUE(chart().Marker.Active);
    EXPECT_EQ(chart().Marker.Text, qs(std::to_string(int(chart().Series.at(0).Points.at(85).Y))).toStdString());

    // The same sign's row read again with a new address: the chart and period stay, the next chart
    // takes the new address; another sign's row changes nothing.
    DeviceRow moved = sign;
    moved.RADARLOCATION = "Side St.";
    DeviceRow other = sign;
    other.ID = sign.ID + 1000;
    other.RADARLOCATION = "Elsewhere";
    const std::size_t seriesShown = chart().Series.size();
    // Only the row with the current sign's ID is taken; the row with the other ID is ignored.
    // Neither call redraws the chart or clears the range.
    tab->UpdateCurrentDevice(moved);
    tab->UpdateCurrentDevice(other);
    EXPECT_EQ(chart().Series.size(), seriesShown);
    EXPECT_TRUE(tab->CurrRadarRangeSet());
    tab->CreateReportAction()->trigger();
    // The next Show uses the updated location.
    EXPECT_EQ(chart().Title.at(2), "North Road - Side St.");

    // A change of sign discards the chart and its report.
    std::vector<std::shared_ptr<ReportResult>> reported;
    // Connected only now, so just the signal sent by the following change of sign is recorded.
    QObject::connect(tab.get(), &ReportTab::ReportChanged,
                     [&](const std::shared_ptr<ReportResult>& report) { reported.push_back(report); });
    tab->SetCurrentDevice(sign);
    EXPECT_TRUE(chart().Series.empty());
    EXPECT_TRUE(chart().Title.empty());
    EXPECT_FALSE(tab->Report());
    // Exactly one ReportChanged is sent, carrying nullptr.
    EXPECT_EQ(reported, (std::vector<std::shared_ptr<ReportResult>>{nullptr}));
}

// A sign of one reading, and a long period with readings on one day only: every series holds one
// point, drawn as a mark since it has no line.
TEST_F(ReportTabTest, LonePointsAreDrawn)
{
    const DeviceRow lone = addSign("One Reading", "");
    addReadings(lone.ID, {{{2024, 9, 15, 7, 12, 0}, 'A', 50, 40, 52, 46}});
    const DeviceRow busy = addSign("One Busy Day", "");
    const std::vector<Reading> day = traffic({2024, 9, 16}, {2024, 9, 16});
    // The busy day must give more than a hundred readings for its cases to test a crowded chart.
    ASSERT_GT(day.size(), 100u);
    addReadings(busy.ID, day);
    makeTab();
    const struct {
        DeviceRow sign;
        int report;
        DateTime from, to;
        // Number of non-empty series drawn with point marks.
        std::size_t series; // marked
    } cases[] = {
        {lone, RPT_SPEEDS_BY_HOUR, {2024, 9, 15}, {2024, 9, 15}, 3},
        {lone, RPT_SPEEDS_BY_DAY, {2024, 9, 15}, {2024, 9, 15}, 3},
        {busy, RPT_SPEEDS_BY_DAY, {2024, 7, 19}, {2024, 9, 16}, 6}, // sixty days
        {busy, RPT_SPEEDS_BY_HOUR, {2024, 7, 19}, {2024, 9, 16}, 0}, // a day's line among sixty: too close to mark
    };
    // Each case sets its sign, report, direction and dates in full, so order between cases does
    // not matter.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sign.DEV_NAME + " " + std::to_string(c.report));
        tab->SetCurrentDevice(c.sign);
        tab->Activated();
        chooseReport(c.report);
        tab->DirectionButtons->button(REPORT_DIR_BOTH)->setChecked(true);
        setDates(c.from, c.to);
        tab->CreateReportAction()->trigger();
        // Lets the chart draw before its picture is grabbed.
        QApplication::processEvents();
        const QImage shown = tab->Chart()->grab().toImage();
        // The picture is saved for a person to look at; the file name holds the sign id and report
        // number.
        std::filesystem::create_directories(REPORT_SCREENSHOT_DIR);
        ASSERT_TRUE(shown.save(QString::fromStdString(
            (std::filesystem::path(REPORT_SCREENSHOT_DIR) / ("lone_" + std::to_string(c.sign.ID) + "_" +
                                                             std::to_string(c.report) + ".png")).string())));
        ASSERT_NE(tab->Chart()->DrawnChart(), nullptr);
        const ReportChartModel& model = tab->Chart()->Model();
        const ChartDrawing& drawing = tab->Chart()->Drawing();
        ASSERT_EQ(drawing.Series.size(), model.Series.size());
        std::size_t marked = 0;
        for (std::size_t i = 0; i < model.Series.size(); ++i) {
            const std::size_t points = model.Series[i].Points.size();
            if (points == 0)
                continue;
            // By-day reports over a single day of readings, and every report of the lone sign,
            // give one point per series.
            if (c.report == RPT_SPEEDS_BY_DAY || c.sign.ID == lone.ID) {
                EXPECT_EQ(points, 1u) << model.Series[i].Name;
            }
            const std::size_t marks = drawing.Series[i].Marks.size();
            // A series is marked either at every point or at none.
            EXPECT_TRUE(marks == 0 || marks == points) << model.Series[i].Name;
            marked += marks > 0 ? 1 : 0;
        }
        EXPECT_EQ(marked, c.series);
    }
}

TEST_F(ReportTabTest, ShowWithoutSignOrReadings)
{
    const DeviceRow sign = addSign("North Road", "Main St.");
    // Readings exist only on 2024-09-01, a Sunday, so it has no receding traffic.
    addReadings(sign.ID, traffic({2024, 9, 1}, {2024, 9, 1}));
    makeTab();
    // An empty sign list: sign number 0; a percentile report of 100 readings or fewer.
    const struct {
        std::optional<DeviceRow> row;
        int report;
        DateTime from, to;
        std::string signLine, caption;
    } cases[] = {
        {std::nullopt, RPT_VEHICLES_BY_DAY, {2024, 9, 1}, {2024, 9, 1}, " - ", " - 2024-09-01 to 2024-09-01"},
        {sign, RPT_VEHICLES_BY_DAY, {2024, 9, 2}, {2024, 9, 30}, "North Road - Main St.",
         "North Road - 2024-09-02 to 2024-09-30"},
        {sign, RPT_SPEEDS_BY_HOUR, {2024, 9, 1}, {2024, 8, 1}, "North Road - Main St.",
         "North Road - 2024-09-01 to 2024-08-01"},
        {sign, RPT_SPEED_PERCENTILES, {2024, 9, 1}, {2024, 9, 1}, "North Road - Main St.",
         "North Road - 2024-09-01 to 2024-09-01"},
    };
    for (const auto& c : cases) {
        tab->SetCurrentDevice(c.row);
        chooseReport(c.report);
        // Receding makes the Sunday case empty, and percentile reports keep Receding.
        tab->DirectionButtons->button(REPORT_DIR_RECEDING)->setChecked(true);
        setDates(c.from, c.to);
        captions.clear();
        tab->CreateReportAction()->trigger();
        EXPECT_TRUE(chart().Series.empty());
        EXPECT_FALSE(chart().Marker.Active);
        EXPECT_EQ(chart().Title.size(), 3u);
        EXPECT_EQ(chart().Title.at(2), c.signLine);
        EXPECT_EQ(captions, std::vector<std::string>{c.caption});
        // The bottom axis is set by hand only for the percentile report.
        EXPECT_EQ(chart().BottomAxis.Automatic, c.report != RPT_SPEED_PERCENTILES);
    }
    EXPECT_EQ(errors, std::vector<std::string>{});
}

TEST_F(ReportTabTest, ShowDoesNotRunInsideItself)
{
    const DeviceRow sign = addSign("North Road", "Main St.");
    addReadings(sign.ID, traffic({2024, 9, 1}, {2024, 9, 2}));
    makeTab();
    tab->SetCurrentDevice(sign);
    tab->Activated();
    // A second click waits in the queue that "Show" pumps once.
    QMetaObject::invokeMethod(tab->CreateReportAction(), &QAction::trigger, Qt::QueuedConnection);
    tab->CreateReportAction()->trigger();
    QApplication::processEvents();
    // Only one caption shows that the queued trigger did not start a second Show.
    EXPECT_EQ(captions.size(), 1u);
    EXPECT_EQ(chart().Legend(), std::vector<std::string>{"APPROCHING"});
    // Once it has ended, "Show" runs again.
    tab->CreateReportAction()->trigger();
    EXPECT_EQ(captions.size(), 2u);
}

TEST_F(ReportTabTest, PercentileReportTurnsBothIntoApproaching)
{
    makeTab();
    const struct {
        // The direction is set before the report is chosen; only Both combined with the percentile
        // report changes.
        int dirBefore, report, dirAfter;
    } cases[] = {
        {REPORT_DIR_BOTH, RPT_SPEED_PERCENTILES, REPORT_DIR_APPROACHING},
        {REPORT_DIR_RECEDING, RPT_SPEED_PERCENTILES, REPORT_DIR_RECEDING},
        {REPORT_DIR_BOTH, RPT_SPEEDS_BY_DAY, REPORT_DIR_BOTH},
    };
    for (const auto& c : cases) {
        tab->DirectionButtons->button(c.dirBefore)->setChecked(true);
        chooseReport(c.report);
        EXPECT_EQ(tab->DirectionButtons->checkedId(), c.dirAfter);
    }
    // Both stays selectable afterwards.
    tab->DirectionButtons->button(REPORT_DIR_BOTH)->click();
    EXPECT_EQ(tab->DirectionButtons->checkedId(), REPORT_DIR_BOTH);
}

TEST_F(ReportTabTest, TextsFollowTheLanguage)
{
    const DeviceRow sign = addSign("North Road", "Main St.");
    addReadings(sign.ID, traffic({2024, 9, 1}, {2024, 9, 2}));
    dispatcher.setLanguage(translation::French);
    // Controls get their texts from the language active when the tab is built.
    makeTab(); // created while French is active
    EXPECT_EQ(tab->rgSelectReportPeriodType->title(), "Période");
    EXPECT_EQ(tab->PeriodTypeButtons->button(1)->text(), "Jours (60)");
    EXPECT_EQ(tab->cbSelectGraphicReport->itemText(6), "Vitesse percentile");
    EXPECT_EQ(tab->CreateReportAction()->text(), "Afficher");
    tab->SetCurrentDevice(sign);
    statusTexts.clear();
    tab->Activated();
    // The status is emitted in the dispatcher's language.
    EXPECT_EQ(statusTexts.at(0), "Chargement des données pour la période sélectionnée.");
    chooseReport(RPT_VEHICLES_BY_DAY);
    tab->CreateReportAction()->trigger();
    EXPECT_EQ(chart().Title.at(0), "Nombre de véhicules en fonction du jour");
    EXPECT_EQ(captions.back(), "North Road - 2024-09-01 à 2024-09-02");

    // The switch re-translates the controls and keeps the choices; the chart stays as drawn.
    dispatcher.setLanguage(translation::English);
    EXPECT_EQ(tab->rgReportDirection->title(), "Direction");
    EXPECT_EQ(tab->DirectionButtons->button(1)->text(), "Receding");
    EXPECT_EQ(tab->cbSelectGraphicReport->currentText(), "Number of Vehicles as a Function of Day");
    EXPECT_EQ(tab->PrintReportAction()->text(), "Print");
    EXPECT_EQ(chart().Title.at(0), "Nombre de véhicules en fonction du jour");
}

// What a date picker's calendar shows of October 2024: the month's name and the first column's day.
struct CalendarPage {
    QString month;
    QString firstDay;
};

// Turns to October 2024 and reads the month button and the first named column of the header row;
// it looks up child widgets by Qt's internal object names and returns an empty page if either is
// missing.
CalendarPage octoberPage(QDateEdit* picker)
{
    QCalendarWidget* calendar = picker->calendarWidget();
    calendar->setCurrentPage(2024, 10);
    const auto* monthButton = calendar->findChild<QToolButton*>("qt_calendar_monthbutton");
    const auto* days = calendar->findChild<QTableView*>("qt_calendar_calendarview");
    if (!monthButton || !days)
        return {};
    // The top row names the days; a first column of week numbers has no name above it.
    const QAbstractItemModel* model = days->model();
    // Skips an unnamed week-number column, so the first non-empty header gives the first day of
    // the week.
    for (int column = 0; column < model->columnCount(); ++column)
        if (const QString day = model->data(model->index(0, column)).toString(); !day.isEmpty())
            return {monthButton->text(), day};
    return {monthButton->text(), {}};
}

TEST_F(ReportTabTest, TheDatePickersCalendarSpeaksTheProgramsLanguageNotTheDesktops)
{
    struct Case {
        QLocale desktop;
        int language;
        const char* month;
        const char* firstDay;
    };
    // QLocale::setDefault stands in for the desktop locale; the expected names show the calendar
    // follows the program's language.
    const Case cases[] = {
        // A French program on an English desktop: French names, weeks from Monday.
        {QLocale(QLocale::English, QLocale::UnitedStates), translation::French, "octobre", "lun."},
        {QLocale(QLocale::French, QLocale::France), translation::English, "October", "Sun"},
        // The desktop's region stays where it speaks the program's language.
        {QLocale(QLocale::English, QLocale::UnitedKingdom), translation::English, "October", "Mon"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.month + std::string(" ") + c.firstDay);
        // Set before makeTab, so each tab is built under that default locale.
        QLocale::setDefault(c.desktop);
        dispatcher.setLanguage(c.language);
        makeTab();
        for (QDateEdit* picker : {tab->editReportDataFrom, tab->editReportDataTo}) {
            const CalendarPage page = octoberPage(picker);
            EXPECT_EQ(page.month.toStdString(), c.month);
            EXPECT_EQ(page.firstDay.toStdString(), c.firstDay);
        }
    }
    // A change of language reaches a calendar already made.
    dispatcher.setLanguage(translation::French);
    EXPECT_EQ(octoberPage(tab->editReportDataTo).month.toStdString(), "octobre");
    EXPECT_EQ(octoberPage(tab->editReportDataTo).firstDay.toStdString(), "lun.");
    // Restores the C locale so later tests do not inherit the last case's default.
    QLocale::setDefault(QLocale::c());
}

// Screenshots of the seven charts over six weeks of a fixture sign, in both languages, for a person
// to look at. The sign's name holds markup characters, which must show as typed.
TEST_F(ReportTabTest, ScreenshotsOfTheSevenCharts)
{
    // Markup and accented characters in the name and location must appear in the chart exactly as
    // typed.
    const DeviceRow sign = addSign("Rue <b>Principale</b> & Co", "Montréal, 1234 boul. de l'Église");
    addReadings(sign.ID, traffic({2024, 8, 1}, {2024, 9, 15}));
    const std::filesystem::path dir = REPORT_SCREENSHOT_DIR;
    std::filesystem::create_directories(dir);
    for (int language : {translation::English, translation::French}) {
        dispatcher.setLanguage(language);
        makeTab();
        tab->SetCurrentDevice(sign);
        tab->Activated();
        const char* lang = language == translation::English ? "en" : "fr";
        // Relies on the report ids being consecutive from RPT_VEHICLES_BY_HOUR to
        // RPT_SPEED_PERCENTILES.
        for (int report = RPT_VEHICLES_BY_HOUR; report <= RPT_SPEED_PERCENTILES; ++report) {
            chooseReport(report);
            // Approaching for percentiles, where Both would be turned into Approaching anyway.
            tab->DirectionButtons->button(report == RPT_SPEED_PERCENTILES ? REPORT_DIR_APPROACHING : REPORT_DIR_BOTH)
                ->setChecked(true);
            // The speeds by hour over the whole six weeks: more labels than the axis can show.
            if (report == RPT_SPEEDS_BY_HOUR || report == RPT_VEHICLES_BY_DAY)
                setDates({2024, 8, 1}, {2024, 9, 15});
            else
                setDates({2024, 9, 8}, {2024, 9, 15});
            tab->CreateReportAction()->trigger();
            ASSERT_FALSE(chart().Series.empty());
            // Lets the chart draw before the whole tab is grabbed.
            QApplication::processEvents();
            const std::string name = "report" + std::to_string(report) + "_" + lang + ".png";
            ASSERT_TRUE(tab->grab().save(QString::fromStdString((dir / name).string())));
        }
        // The chart alone on the printed page's picture size.
        const QImage page = tab->Chart()->RenderImage(QSize(980, 740));
        ASSERT_TRUE(page.save(QString::fromStdString((dir / (std::string("page_") + lang + ".png")).string())));
    }
    EXPECT_EQ(errors, std::vector<std::string>{});
}

} // namespace
