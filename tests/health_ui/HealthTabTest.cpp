// The Health tab on a real embedded database: month list, grid, chart, captions, change of sign,
// language, errors, and screenshots of a fixture month.

#include "tests/common/TestSupport.h"
#include "tests/store/TempDatabase.h"
#include "workstation/rules/HealthRules.h"
#include "workstation/rules/TimeAxisRules.h"
#include "workstation/store/RadarData.h"
#include "workstation/ui/health/HealthChartView.h"
#include "workstation/ui/health/HealthTab.h"
#include "widgets/MessageBoxes.h"

#include <QAreaSeries>
#include <QApplication>
#include <QCategoryAxis>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QLineSeries>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QScatterSeries>
#include <QMouseEvent>
#include <QTableView>
#include <QValueAxis>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace velomet;

namespace {

// One row of the HEALTHS table. addSamples writes volts to ADC_VBATT, ldr to ADC_LDR, temp to
// ADC_TEMP and count to DISPLAY_COUNT.
struct Sample {
    DateTime when;
    float volts = 0;
    float ldr = 0;
    float temp = 0;
    int count = 0;
};

// A small month with every colour of the grid.
const std::vector<Sample> kAugust = {
    {{2024, 8, 3, 5, 0, 0, 0}, 12.496f, 89, 18.5f, 3},  // shown 12.50 with LDR 89: light green
    {{2024, 8, 3, 6, 0, 0, 0}, 12.51f, 40, 19.0f, 4},   // green
    {{2024, 8, 3, 8, 0, 0, 0}, 12.49f, 10, 21.0f, 5},   // hour gap; tomato
    {{2024, 8, 3, 8, 0, 30, 0}, 12.0f, 333, 21.5f, 6},  // a second sample within minute 0; not coloured
    {{2024, 8, 3, 8, 15, 0, 0}, 11.0f, 10, 21.5f, 7},   // not on the hour: left out
    {{2024, 8, 3, 22, 0, 0, 0}, 11.99f, 3000, 15.0f, 8}, // hour gap; yellow
    {{2024, 8, 4, 0, 0, 0, 0}, 12.01f, 1659, 14.0f, 9}, // the missing 23:00 is not flagged; light green
};

// A whole month of hourly samples with a few gaps, as a sign logs them.
std::vector<Sample> september()
{
    // There are 30 days of 24 hours less 4 skipped hours, so 716 samples, all on the hour.
    std::vector<Sample> samples;
    const double pi = std::acos(-1.0);
    for (int day = 1; day <= 30; ++day) {
        for (int hour = 0; hour < 24; ++hour) {
            // These skips leave a yellow-hour gap on day 12 at 06:00. A missing 23:00 on day 20 is
            // not flagged.
            if ((day == 12 && hour >= 3 && hour <= 5) || (day == 20 && hour == 23))
                continue;
            // The sine is positive only for hours 7 to 18, which gives LDR readings from 60 up to
            // 3460 (light). Other hours read 20 to 69 (dark).
            const double sun = std::max(0.0, std::sin((hour - 6) * pi / 13.0));
            const bool weak = day >= 15 && day <= 17;
            Sample s;
            s.when = {2024, 9, day, hour, 0, 0, 0};
            s.ldr = static_cast<float>(sun > 0 ? 60 + 3400 * sun : 20 + (hour * 7) % 50);
            // night counts hours of darkness: hour + 5 before 07:00 and hour − 19 after 19:00. For
            // example, hour 2 gives night 7, so 12.6 − 0.49 = 12.11 V at LDR 34, which is dark and
            // tomato.
            const double night = hour < 7 ? hour + 5 : (hour > 19 ? hour - 19 : 0);
            // Days 15 to 17 lose another 0.6 V at night, so those nights sink to about 11.5 V.
            s.volts = static_cast<float>(sun > 0 ? 12.6 + 0.8 * sun : 12.6 - 0.07 * night - (weak ? 0.6 : 0));
            s.temp = static_cast<float>(12 + 10 * sun + 2 * std::sin(day * 0.4));
            // Display counts cycle through 0 to 49 so that neighbouring rows differ.
            s.count = (day * 7 + hour * 13) % 50;
            samples.push_back(s);
        }
    }
    return samples;
}

// A chart time back as the wall-clock time it stands for.
DateTime timeOf(qreal msecs) { return DateTime::fromMsecs(static_cast<std::int64_t>(std::llround(msecs))); }

// Each test starts with two signs and their samples in an emptied database, plus a tab on that
// database. The fixture also records every error box, every row emission (with whether the busy
// cursor was up) and every caption change.
class HealthTabTest : public SchemaDatabaseTest {
protected:
    void SetUp() override
    {
        // Each test opens a fresh TdmRadar and fails at once if the database could not be opened.
        radar = std::make_unique<TdmRadar>(path, kTestPassword);
        ASSERT_EQ(radar->CreationError(), "");
        // Clears both tables so each test sees only the rows it inserts.
        for (const char* table : {"HEALTHS", "DEVICES"})
            radar->Connection().executeAutoCommit(std::string("delete from ") + table);
        // The captions below expect this serial to appear as "KES123456".
        signId = radar->CreateNewDevice("123456", DateTime{2024, 9, 30, 12, 0, 0, 0}, 45.5f, -73.5f);
        otherId = radar->CreateNewDevice("654321", DateTime{2024, 9, 30, 12, 0, 0, 0}, 45.6f, -73.6f);
        // Only the first sign gets samples: August's fixture and September's month. The other sign
        // starts empty.
        addSamples(signId, kAugust);
        addSamples(signId, september());
        tab = std::make_unique<HealthTab>(*radar, dispatcher);
        // Error boxes are recorded instead of shown, so no modal dialog blocks the run. The
        // previous handler is kept so TearDown can restore it.
        previousBoxes = widgets::setMessageBoxHandler(
            [this](QWidget*, widgets::MessageKind, const QString&, const QString& text, const QString&) {
                errors.push_back(text);
            });
        // The busy-cursor check tells whether an emission happened during a load, which is what
        // ShowingTheTabListsTheMonthsAndLoadsTheNewest expects.
        QObject::connect(tab.get(), &HealthTab::HealthRowsChanged, [this](const std::vector<HealthRow>& rows) {
            sentRows.push_back(rows.size());
            busyWhileSent.push_back(QApplication::overrideCursor() &&
                                    QApplication::overrideCursor()->shape() == Qt::WaitCursor);
        });
        QObject::connect(tab.get(), &HealthTab::HealthDataCaptionChanged,
                         [this](const QString& caption) { captions.push_back(caption); });
    }
    // The tab is released before the radar it was built on.
    void TearDown() override
    {
        widgets::setMessageBoxHandler(previousBoxes);
        tab.reset();
        radar.reset();
    }

    // One transaction and one prepared statement serve all the samples. Parameters are rebound in
    // column-list order for each row, and the transaction commits once at the end.
    void addSamples(int sign, const std::vector<Sample>& samples)
    {
        db::Transaction tra(radar->Connection());
        db::Statement st(tra, "insert into HEALTHS (EX_DEVICE_ID, HEALTH_DATE, DISPLAY_COUNT, ADC_VBATT, ADC_LDR, "
                              "ADC_TEMP) values (?, ?, ?, ?, ?, ?)");
        for (const Sample& s : samples) {
            st.setInt(0u, sign).setDateTime(1u, s.when).setInt(2u, s.count).setDouble(3u, s.volts);
            st.setDouble(4u, s.ldr).setDouble(5u, s.temp).execute(tra);
        }
        tra.commit();
    }

    // Returns nullopt for an unknown ID, which is also how a test passes "no sign" to
    // SetCurrentDevice.
    std::optional<DeviceRow> device(int id) const
    {
        for (const DeviceRow& row : radar->Devices())
            if (row.ID == id)
                return row;
        return std::nullopt;
    }

    QStringList monthItems() const
    {
        QStringList items;
        for (int i = 0; i < tab->MonthList()->count(); ++i)
            items.append(tab->MonthList()->itemText(i));
        return items;
    }

    QStringList headers() const
    {
        QStringList texts;
        for (int c = 0; c < health::ColumnCount; ++c)
            texts.append(tab->GridModel()->headerData(c, Qt::Horizontal).toString());
        return texts;
    }

    QString cell(int row, int column) const
    {
        return tab->GridModel()->data(tab->GridModel()->index(row, column)).toString();
    }

    // No BackgroundRole value means the cell is uncoloured, and that is reported as nullopt.
    std::optional<QColor> background(int row, int column) const
    {
        const QVariant v = tab->GridModel()->data(tab->GridModel()->index(row, column), Qt::BackgroundRole);
        if (!v.isValid())
            return std::nullopt;
        return v.value<QBrush>().color();
    }

    // The time axis's labels: on whole steps of the list from a day boundary, each text the time it
    // stands at; returns their times.
    std::vector<DateTime> expectWholeStepLabels() const
    {
        // Each category's end value is where its label stands, read back as a wall-clock time.
        QCategoryAxis* axis = tab->Chart()->TimeAxis();
        std::vector<DateTime> times;
        for (const QString& label : axis->categoriesLabels())
            times.push_back(timeOf(axis->endValue(label)));
        // At least two labels are needed to derive the step.
        if (times.size() < 2) {
            ADD_FAILURE() << "fewer than two time labels";
            return times;
        }
        // The step is the rounded gap between the first two labels. It has to be one of the steps
        // listed in TimeLabelStepsHours.
        const auto step = static_cast<int>(std::lround(TimeAxisHours(times[1]) - TimeAxisHours(times[0])));
        EXPECT_NE(std::find(TimeLabelStepsHours.begin(), TimeLabelStepsHours.end(), step), TimeLabelStepsHours.end())
            << step;
        for (std::size_t i = 0; i < times.size(); ++i) {
            const DateTime& t = times[i];
            // Capping at 24 means a step of a day or more must land on midnight. A 6-hour step
            // needs hours 0, 6, 12 and 18.
            EXPECT_EQ(t.hour % std::min(step, 24), 0);
            EXPECT_EQ(t.minute, 0);
            if (i > 0) {
                // Every pair of neighbouring labels must be exactly one step apart, not just the
                // first pair.
                EXPECT_EQ(TimeAxisHours(t) - TimeAxisHours(times[i - 1]), step);
            }
            // Steps of a day or more show only the date. Shorter steps show month, day and hour,
            // such as "09-01 06:00".
            const QString text = step >= 24 ? QString::fromStdString(t.dateText())
                                            : QString::asprintf("%02d-%02d %02d:00", t.month, t.day, t.hour);
            EXPECT_EQ(axis->categoriesLabels().at(static_cast<qsizetype>(i)), text);
        }
        return times;
    }

    // The tab on screen at a size of a user's window, so that its chart is laid out.
    void showTab()
    {
        // A fixed size plus an event pass gives the chart a real plot area, which zooming, double
        // clicks and screenshots need.
        tab->resize(1200, 700);
        tab->show();
        QApplication::processEvents();
    }

    // The user chooses a month in the list.
    void chooseMonth(int index)
    {
        // setCurrentIndex alone does not emit activated, which Qt sends only for user choices, so
        // the signal is emitted by hand as a user's pick would.
        tab->MonthList()->setCurrentIndex(index);
        emit tab->MonthList()->activated(index);
    }

    translation::Dispatcher dispatcher;
    std::unique_ptr<TdmRadar> radar;
    std::unique_ptr<HealthTab> tab;
    int signId = 0;
    int otherId = 0;
    std::vector<QString> errors;
    widgets::MessageBoxHandler previousBoxes;
    std::vector<std::size_t> sentRows;
    std::vector<bool> busyWhileSent;
    std::vector<QString> captions;
};

// The header text before any load differs from the one after, so it is checked on both sides of
// Activated.
TEST_F(HealthTabTest, ShowingTheTabListsTheMonthsAndLoadsTheNewest)
{
    EXPECT_EQ(headers(), QStringList({"Day", "Hour", "VBatt", "LDR", "DCount"}));
    showTab();
    tab->SetCurrentDevice(device(signId));
    // Clearing after SetCurrentDevice means only Activated's own emissions are counted.
    sentRows.clear();
    busyWhileSent.clear();
    tab->Activated();

    EXPECT_TRUE(errors.empty());
    // Months come newest first, and index 0 is selected and loaded.
    EXPECT_EQ(monthItems(), QStringList({"2024-09", "2024-08"}));
    EXPECT_EQ(tab->MonthList()->currentIndex(), 0);
    // n is 716: September's samples only, since August is another month.
    const std::size_t n = september().size();
    EXPECT_EQ(tab->Rows().size(), n);
    EXPECT_EQ(tab->GridModel()->rowCount(), static_cast<int>(n));
    EXPECT_EQ(headers(), QStringList({"Day", "Hour", "Voltage", "LDR", "DCount"}));
    EXPECT_EQ(tab->Chart()->Title(), "2024-09");
    EXPECT_EQ(tab->HealthDataCaption(), "KES123456 - 2024-09");
    EXPECT_EQ(captions, std::vector<QString>({"KES123456 - 2024-09"}));
    // Emptied when the load starts, then the month's rows; both while the busy cursor shows.
    EXPECT_EQ(sentRows, std::vector<std::size_t>({0, n}));
    EXPECT_EQ(busyWhileSent, std::vector<bool>({true, true}));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(tab->Chart()->SeriesVBatt()->count(), static_cast<int>(n));
    EXPECT_EQ(tab->Chart()->SeriesTemp()->count(), static_cast<int>(n));
    // The time axis spans the month's days, labelled from its first midnight.
    EXPECT_EQ(timeOf(tab->Chart()->TimeAxis()->min()), (DateTime{2024, 9, 1}));
    EXPECT_EQ(timeOf(tab->Chart()->TimeAxis()->max()), (DateTime{2024, 10, 1}));
    const std::vector<DateTime> labels = expectWholeStepLabels();
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels.front(), (DateTime{2024, 9, 1}));
    // Zooming into about a day labels its hours; a double click shows the month again.
    QChart* chart = tab->Chart()->chart();
    const QRectF plot = chart->plotArea();
    // A rectangle one thirtieth of the plot wide covers about one day of the 30, starting a third
    // of the way in.
    chart->zoomIn(QRectF(plot.left() + plot.width() / 3, plot.top(), plot.width() / 30, plot.height()));
    const std::vector<DateTime> hours = expectWholeStepLabels();
    ASSERT_GE(hours.size(), 2u);
    EXPECT_LT(TimeAxisHours(hours[1]) - TimeAxisHours(hours[0]), 24);
    // A double click on the viewport resets the zoom. The labels must then match the month's
    // labels exactly.
    QMouseEvent click(QEvent::MouseButtonDblClick, plot.center(), tab->Chart()->viewport()->mapToGlobal(plot.center()),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tab->Chart()->viewport(), &click);
    EXPECT_EQ(expectWholeStepLabels(), labels);

    // Every showing selects and loads the newest month again.
    chooseMonth(1);
    EXPECT_EQ(tab->Chart()->Title(), "2024-08");
    // Activated selects index 0 again, even though the user had chosen August.
    tab->Activated();
    EXPECT_EQ(tab->MonthList()->currentIndex(), 0);
    EXPECT_EQ(tab->Chart()->Title(), "2024-09");
    EXPECT_EQ(monthItems(), QStringList({"2024-09", "2024-08"}));
}

TEST_F(HealthTabTest, AMonthShowsItsHourlySamplesColouredByTheRules)
{
    showTab();
    tab->SetCurrentDevice(device(signId));
    tab->Activated();
    // Index 1 is August, since the list is newest first.
    chooseMonth(1);

    ASSERT_EQ(tab->GridModel()->rowCount(), 6); // the sample at 08:15 is not on the hour
    const struct {
        const char* day;
        const char* hour;
        const char* volts;
        const char* ldr;
        const char* count;
        std::optional<QColor> hourColour;
        std::optional<QColor> voltsColour;
    } rows[] = {
        {"3", "5", "12.50", "89", "3", std::nullopt, QColor(144, 238, 144)},
        {"3", "6", "12.51", "40", "4", std::nullopt, QColor(0, 128, 0)},
        {"3", "8", "12.49", "10", "5", QColor(255, 255, 0), QColor(255, 99, 71)},
        {"3", "8", "12.00", "333", "6", QColor(255, 255, 0), std::nullopt},
        {"3", "22", "11.99", "3000", "8", QColor(255, 255, 0), QColor(255, 255, 0)},
        {"4", "0", "12.01", "1659", "9", std::nullopt, QColor(144, 238, 144)},
    };
    for (int r = 0; r < 6; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(cell(r, 0), rows[r].day);
        EXPECT_EQ(cell(r, 1), rows[r].hour);
        EXPECT_EQ(cell(r, 2), rows[r].volts);
        EXPECT_EQ(cell(r, 3), rows[r].ldr);
        EXPECT_EQ(cell(r, 4), rows[r].count);
        EXPECT_EQ(background(r, 1), rows[r].hourColour);
        EXPECT_EQ(background(r, 2), rows[r].voltsColour);
        for (int c : {0, 3, 4})
            EXPECT_EQ(background(r, c), std::nullopt);
    }

    // The chart: one point per sample; bars up to the brightness level of each reading.
    const QList<QPointF> vbatt = tab->Chart()->SeriesVBatt()->points();
    ASSERT_EQ(vbatt.size(), 6);
    EXPECT_FLOAT_EQ(vbatt[2].y(), 12.49f);
    EXPECT_FLOAT_EQ(tab->Chart()->SeriesTemp()->points()[5].y(), 14.0f);
    EXPECT_LT(vbatt[0].x(), vbatt[1].x());
    // Each sample becomes four points of the area's upper line: 0, its level, its level, 0. The
    // bar's edges lie either side of the sample's time.
    const QList<QPointF> bars = tab->Chart()->SeriesLDR()->upperSeries()->points();
    ASSERT_EQ(bars.size(), 24);
    // These are the brightness levels of the fixture's LDR readings 89, 40, 10, 333, 3000 and
    // 1659.
    const int levels[] = {4, 4, 4, 3, 1, 2};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(bars[i * 4 + 1].y(), levels[i]) << i;
        EXPECT_EQ(bars[i * 4].y(), 0);
        EXPECT_LT(bars[i * 4].x(), vbatt[i].x());
        EXPECT_GT(bars[i * 4 + 3].x(), vbatt[i].x());
    }
    // Two days: labels every few hours from midnight.
    EXPECT_EQ(timeOf(tab->Chart()->TimeAxis()->min()), (DateTime{2024, 8, 3}));
    EXPECT_EQ(timeOf(tab->Chart()->TimeAxis()->max()), (DateTime{2024, 8, 5}));
    const std::vector<DateTime> labels = expectWholeStepLabels();
    ASSERT_GE(labels.size(), 2u);
    EXPECT_EQ(labels.front(), (DateTime{2024, 8, 3}));
    EXPECT_LT(TimeAxisHours(labels[1]) - TimeAxisHours(labels[0]), 24);
    EXPECT_EQ(tab->HealthDataCaption(), "KES123456 - 2024-08");
    EXPECT_EQ(tab->Chart()->Title(), "2024-08");
}

TEST_F(HealthTabTest, AChangeOfSignEmptiesTheTab)
{
    tab->SetCurrentDevice(device(signId));
    tab->Activated();
    ASSERT_GT(tab->GridModel()->rowCount(), 0);
    sentRows.clear();

    // A change of sign clears everything with a single empty row emission and does not wait for
    // Activated.
    tab->SetCurrentDevice(device(otherId));
    EXPECT_EQ(sentRows, std::vector<std::size_t>({0}));
    EXPECT_EQ(tab->GridModel()->rowCount(), 0);
    EXPECT_TRUE(tab->Rows().empty());
    EXPECT_EQ(tab->Chart()->SeriesVBatt()->count(), 0);
    EXPECT_EQ(tab->Chart()->SeriesTemp()->count(), 0);
    EXPECT_EQ(tab->Chart()->SeriesLDR()->upperSeries()->count(), 0);
    EXPECT_EQ(tab->Chart()->Title(), "");
    EXPECT_EQ(tab->HealthDataCaption(), "");
    EXPECT_EQ(tab->MonthList()->count(), 0);
    EXPECT_EQ(tab->Chart()->TimeAxis()->categoriesLabels(), QStringList()) << "no date without data";

    // The new sign has no health samples: nothing to choose, nothing loaded.
    tab->Activated();
    EXPECT_EQ(tab->MonthList()->count(), 0);
    EXPECT_EQ(tab->GridModel()->rowCount(), 0);
    // The count is still the one caption from the first load, so neither clearing the tab nor an
    // empty Activated emits a caption change.
    EXPECT_EQ(captions.size(), 1u);

    // No sign at all: showing the tab reads nothing.
    tab->SetCurrentDevice(std::nullopt);
    tab->Activated();
    EXPECT_EQ(tab->MonthList()->count(), 0);
    EXPECT_TRUE(errors.empty());
}

TEST_F(HealthTabTest, AMonthWithoutSamplesOnTheHourShowsNoRows)
{
    // The month's only sample is at 10:15, so the month is listed but has no hourly row.
    addSamples(otherId, {{{2024, 7, 9, 10, 15, 0, 0}, 12.0f, 100, 20.0f, 1}});
    tab->SetCurrentDevice(device(otherId));
    tab->Activated();

    EXPECT_EQ(monthItems(), QStringList({"2024-07"}));
    EXPECT_EQ(tab->GridModel()->rowCount(), 0);
    EXPECT_EQ(tab->Chart()->Title(), "");
    EXPECT_EQ(tab->Chart()->SeriesVBatt()->count(), 0);
    // The caption still names the month even though nothing is shown for it.
    EXPECT_EQ(tab->HealthDataCaption(), "KES654321 - 2024-07");
    EXPECT_EQ(headers(), QStringList({"Day", "Hour", "Voltage", "LDR", "DCount"}));
    EXPECT_TRUE(errors.empty());
    // An empty chart is empty: no date on its time axis, not even today's.
    showTab();
    EXPECT_EQ(tab->Chart()->TimeAxis()->categoriesLabels(), QStringList());
    // HEALTH_SCREENSHOT_DIR is a path string given to the build. It is created before each file is
    // saved there.
    QDir().mkpath(HEALTH_SCREENSHOT_DIR);
    EXPECT_TRUE(tab->Chart()->grab().save(QStringLiteral(HEALTH_SCREENSHOT_DIR) + "/health-chart-empty.png"));
}

// The sign's times are wall-clock times without a zone: in a zone with daylight saving, the hour the
// clocks skip and the hour they repeat are shown as logged, in order, none moved or merged.
TEST_F(HealthTabTest, TimesShowAsLoggedWhateverTheComputersZone)
{
    // Puts the process in a zone with daylight saving for the length of this test.
    const testsupport::ScopedEnv zone("TZ", "America/Toronto");
    ::tzset(); // Qt reads the zone again at each conversion
    // The zone is in effect: there, 02:00 of 2024-03-10 does not exist.
    ASSERT_FALSE(QDateTime(QDate(2024, 3, 10), QTime(2, 0)).isValid());

    // A third sign is added because each sign's samples are read as one month, and this case needs
    // a November month of its own.
    const int autumnId = radar->CreateNewDevice("777777", DateTime{2024, 11, 30, 12, 0, 0, 0}, 45.7f, -73.7f);
    // In Toronto, 02:00 on 2024-03-10 is skipped. The autumn set holds two samples within 01:00 on
    // 2024-11-03, the hour the clocks repeat.
    const std::vector<Sample> spring = {{{2024, 3, 10, 1, 0, 0, 0}, 12.1f, 100, 1.0f, 1},
                                        {{2024, 3, 10, 2, 0, 0, 0}, 12.2f, 100, 2.0f, 2},
                                        {{2024, 3, 10, 3, 0, 0, 0}, 12.3f, 100, 3.0f, 3}};
    const std::vector<Sample> autumn = {{{2024, 11, 3, 1, 0, 0, 0}, 12.4f, 100, 4.0f, 4},
                                        {{2024, 11, 3, 1, 0, 30, 0}, 12.5f, 100, 5.0f, 5},
                                        {{2024, 11, 3, 2, 0, 0, 0}, 12.6f, 100, 6.0f, 6}};
    addSamples(otherId, spring);
    addSamples(autumnId, autumn);
    QDir().mkpath(HEALTH_SCREENSHOT_DIR);
    showTab();
    for (const auto& [id, samples] : {std::pair{otherId, spring}, std::pair{autumnId, autumn}}) {
        SCOPED_TRACE(id);
        tab->SetCurrentDevice(device(id));
        tab->Activated();
        QApplication::processEvents();
        ASSERT_EQ(tab->GridModel()->rowCount(), 3);
        const QList<QPointF> vbatt = tab->Chart()->SeriesVBatt()->points();
        const QList<QPointF> temp = tab->Chart()->SeriesTemp()->points();
        ASSERT_EQ(vbatt.size(), 3);
        ASSERT_EQ(temp.size(), 3);
        for (int r = 0; r < 3; ++r) {
            const DateTime& logged = samples[static_cast<std::size_t>(r)].when;
            EXPECT_EQ(cell(r, 0), QString::number(logged.day));
            EXPECT_EQ(cell(r, 1), QString::number(logged.hour));
            // Chart x values must map straight back to the logged times, with no zone shift and no
            // moving of the skipped hour.
            EXPECT_EQ(timeOf(vbatt[r].x()), logged) << r;
            EXPECT_EQ(timeOf(temp[r].x()), logged) << r;
            EXPECT_FLOAT_EQ(temp[r].y(), samples[static_cast<std::size_t>(r)].temp);
            if (r > 0) {
                EXPECT_LT(vbatt[r - 1].x(), vbatt[r].x());
            }
        }
        // Each sample its own bar, the two of 01:00 in autumn side by side.
        const QList<QPointF> bars = tab->Chart()->SeriesLDR()->upperSeries()->points();
        // Three samples give twelve points, four per bar.
        ASSERT_EQ(bars.size(), 12);
        for (int r = 0; r < 3; ++r) {
            EXPECT_LT(bars[r * 4].x(), vbatt[r].x());
            EXPECT_GT(bars[r * 4 + 3].x(), vbatt[r].x());
            if (r > 0) {
                // Each bar starts at or after the end of the one before, so the two 01:00 samples
                // in autumn do not overlap.
                EXPECT_LE(bars[r * 4 - 1].x(), bars[r * 4].x());
            }
        }
        // The axis shows the logged day from its midnight.
        const std::vector<DateTime> labels = expectWholeStepLabels();
        ASSERT_FALSE(labels.empty());
        // The first label sits at midnight of the logged day, computed without the zone.
        EXPECT_EQ(labels.front(), samples.front().when.dateOnly());
        EXPECT_TRUE(tab->Chart()->grab().save(QStringLiteral(HEALTH_SCREENSHOT_DIR) + "/health-chart-toronto-" +
                                              QString::number(samples.front().when.month) + ".png"));
    }
}

TEST_F(HealthTabTest, TextsFollowTheLanguage)
{
    HealthChartView* chart = tab->Chart();
    // Design texts in English until the first change of language.
    EXPECT_EQ(chart->VBattAxis()->titleText(), "Battery Voltage (V)");
    EXPECT_EQ(chart->BrightnessAxis()->titleText(), "Display Brightness");
    EXPECT_EQ(chart->TemperatureAxis()->titleText(), QString::fromUtf8("Temperature (°C)"));
    EXPECT_EQ(chart->SeriesVBatt()->name(), "V Batt");

    tab->SetCurrentDevice(device(signId));
    tab->Activated();
    // After the switch the headers show the French short forms and the axis titles are French. The
    // chart title, built in code from the month, keeps its text.
    dispatcher.setLanguage(translation::French);
    // The table's headers return until the next load; the chart title built in code stays.
    EXPECT_EQ(headers(), QStringList({"Jour", "Heure", "VBatt", "LDR", "ACount"}));
    EXPECT_EQ(chart->VBattAxis()->titleText(), "Tension batterie (V)");
    EXPECT_EQ(chart->BrightnessAxis()->titleText(), QString::fromUtf8("Luminosité"));
    EXPECT_EQ(chart->TemperatureAxis()->titleText(), QString::fromUtf8("Température (°C)"));
    EXPECT_EQ(chart->SeriesVBatt()->name(), "Tension (V)");
    EXPECT_EQ(chart->SeriesTemp()->name(), "Temp");
    EXPECT_EQ(chart->SeriesLDR()->name(), "LDR");
    EXPECT_EQ(chart->Title(), "2024-09");

    // Reloading a month brings back the load's own header texts.
    chooseMonth(1);
    EXPECT_EQ(headers(), QStringList({"Jour", "Heure", "Tension", "LDR", "DCount"}));

    dispatcher.setLanguage(translation::English);
    EXPECT_EQ(headers(), QStringList({"Day", "Hour", "VBatt", "LDR", "DCount"}));
    // The English text after a switch is the translation's "Brightness", not the design text
    // "Display Brightness".
    EXPECT_EQ(chart->BrightnessAxis()->titleText(), "Brightness");
    EXPECT_EQ(chart->SeriesVBatt()->name(), "V Batt");

    // A tab created while French is active is French at once.
    dispatcher.setLanguage(translation::French);
    // A tab built while French is active picks up French texts in its constructor.
    HealthTab french(*radar, dispatcher);
    EXPECT_EQ(french.GridModel()->headerData(4, Qt::Horizontal).toString(), "ACount");
    EXPECT_EQ(french.Chart()->VBattAxis()->titleText(), "Tension batterie (V)");
    EXPECT_EQ(french.Chart()->BrightnessAxis()->titleText(), QString::fromUtf8("Luminosité"));
}

TEST_F(HealthTabTest, ErrorsAreShownAndLeaveTheTabEmpty)
{
    tab->SetCurrentDevice(device(signId));
    tab->Activated();
    ASSERT_GT(tab->GridModel()->rowCount(), 0);

    // An item that ParseHealthMonth rejects forces the load to fail.
    tab->MonthList()->addItem("20x4-09");
    chooseMonth(tab->MonthList()->count() - 1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].contains("20x4-09")) << errors[0].toStdString();
    EXPECT_EQ(tab->GridModel()->rowCount(), 0);
    EXPECT_EQ(tab->Chart()->SeriesVBatt()->count(), 0);
    EXPECT_EQ(tab->Chart()->Title(), "");
    // The failed load still sends an empty row list and restores the cursor.
    EXPECT_EQ(sentRows.back(), 0u);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // A database that cannot be opened: the error of the month list query is shown.
    TempDir empty;
    // Opening a file that does not exist gives a creation error, but a tab can still be built on
    // it.
    TdmRadar missing(empty / "missing.fdb", kTestPassword);
    ASSERT_NE(missing.CreationError(), "");
    HealthTab broken(missing, dispatcher);
    errors.clear();
    broken.SetCurrentDevice(device(signId));
    broken.Activated();
    // Exactly one error box, from the month list query, and no months.
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(broken.MonthList()->count(), 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Screenshots of the tab for the fixture month, one per language, written as PNG files; the chart
// also painted alone into a larger picture, as for a printed page.
TEST_F(HealthTabTest, ScreenshotsOfAMonth)
{
    QDir().mkpath(HEALTH_SCREENSHOT_DIR);
    const QString dir = QStringLiteral(HEALTH_SCREENSHOT_DIR) + "/";
    // A larger window than showTab's, so more of the grid and chart shows in the screenshots.
    tab->resize(1547, 880);
    tab->show();
    tab->SetCurrentDevice(device(signId));
    tab->Activated();
    QApplication::processEvents();

    // Painted cells carry the colours of the rules: day 12 misses 03:00 to 05:00.
    int gapRow = -1;
    for (int r = 0; r < tab->GridModel()->rowCount(); ++r)
        if (cell(r, 0) == "12" && cell(r, 1) == "6")
            gapRow = r;
    ASSERT_GE(gapRow, 0);
    // The row is scrolled into view so that it is painted when the viewport is grabbed.
    tab->Grid()->scrollTo(tab->GridModel()->index(gapRow, 1), QAbstractItemView::PositionAtCenter);
    QApplication::processEvents();
    const QImage grid = tab->Grid()->viewport()->grab().toImage();
    EXPECT_TRUE(grid.save(dir + "health-grid-en.png"));
    const QRect hourCell = tab->Grid()->visualRect(tab->GridModel()->index(gapRow, 1));
    // Four pixels inside the cell's corner stays clear of the grid lines.
    EXPECT_EQ(grid.pixelColor(hourCell.topLeft() + QPoint(4, 4)), QColor(255, 255, 0));

    const QPixmap english = tab->grab();
    EXPECT_TRUE(english.save(dir + "health-en.png"));

    // Both the locale and the language change, so the voltage cell is formatted with a comma after
    // Activated reloads.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    dispatcher.setLanguage(translation::French);
    tab->Activated();
    QApplication::processEvents();
    EXPECT_EQ(cell(0, 2).contains(','), true) << cell(0, 2).toStdString();
    EXPECT_TRUE(tab->grab().save(dir + "health-fr.png"));
    // The C locale is restored so that later tests format numbers with a point.
    QLocale::setDefault(QLocale::c());

    QImage page(1600, 1100, QImage::Format_ARGB32);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        tab->Chart()->paint(painter, QRectF(50, 50, 1500, 1000));
    }
    EXPECT_TRUE(page.save(dir + "health-chart-page.png"));
    int red = 0;
    // Every second pixel in each direction is sampled for pure red.
    for (int y = 0; y < page.height(); y += 2)
        for (int x = 0; x < page.width(); x += 2)
            if (page.pixelColor(x, y) == QColor(255, 0, 0))
                ++red;
    EXPECT_GT(red, 100) << "battery points drawn on the page";
}

} // namespace
