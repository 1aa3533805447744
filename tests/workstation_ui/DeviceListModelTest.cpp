/*
 * Tests the device list model against the radar database set up by WindowFixture. Each test starts
 * the modules, builds a fresh model on the radar and counts DataChange signals, so every open,
 * move and refresh can be checked for exactly one notification. Rows are added with addSign or
 * changed with direct SQL, and Refresh then shows how the current row is kept.
 */
#include "WindowFixture.h"

#include "workstation/ui/DeviceListModel.h"

#include <QTextDocument>

using namespace velomet;


namespace {

class DeviceListModelTest : public WindowFixture {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        // The model is built on radar, so the modules must be running before it is created.
        startModules();
        model = std::make_unique<DeviceListModel>(*radar);
        QObject::connect(model.get(), &DeviceListModel::DataChange, [this] { ++changeCount; });
    }
    void TearDown() override
    {
        // The model is destroyed before the fixture's own teardown, since it was built on the
        // fixture's radar.
        model.reset();
        WindowFixture::TearDown();
    }

    QString cell(int row, int column) const { return model->index(row, column).data().toString(); }

    std::unique_ptr<DeviceListModel> model;
    int changeCount = 0;
};

TEST_F(DeviceListModelTest, ClosedAndOpenEmptyList)
{
    EXPECT_FALSE(model->IsOpen());
    EXPECT_EQ(model->CurrentID(), 0);
    model->Refresh(); // nothing on a closed list
    EXPECT_EQ(changeCount, 0);

    model->Open();
    EXPECT_TRUE(model->IsOpen());
    EXPECT_EQ(model->RecordCount(), 0);
    EXPECT_EQ(model->CurrentIndex(), -1);
    EXPECT_EQ(model->CurrentID(), 0);
    EXPECT_FALSE(model->CurrentDevice());
    // Opening an empty list still notifies once, leaving no current row (index -1) and ID 0.
    EXPECT_EQ(changeCount, 1);
    EXPECT_FALSE(model->Locate(1));
}

TEST_F(DeviceListModelTest, OpenOnTheFirstRowAndEveryMoveNotifies)
{
    const int a = addSign({"Alpha", 45.5f, -73.6f, "1 Main St"});
    const int b = addSign({"Bravo", 46.8f, -71.2f, "2 Main St"});
    const int c = addSign({"Charlie", 0.0f, 0.0f, ""});

    model->Open();
    EXPECT_EQ(model->RecordCount(), 3);
    EXPECT_EQ(model->CurrentID(), a);
    EXPECT_EQ(changeCount, 1);

    EXPECT_TRUE(model->Locate(c));
    EXPECT_EQ(model->CurrentID(), c);
    EXPECT_EQ(changeCount, 2);
    EXPECT_FALSE(model->Locate(9999)); // no such row: nothing moves, nothing is notified
    EXPECT_EQ(model->CurrentID(), c);
    EXPECT_EQ(changeCount, 2);

    // Each MoveTo and First notifies, even when the target is clamped: these three calls raise the
    // count from 2 to 5.
    model->MoveTo(1);
    EXPECT_EQ(model->CurrentID(), b);
    model->MoveTo(99); // clamped to the last row
    EXPECT_EQ(model->CurrentID(), c);
    model->First();
    EXPECT_EQ(model->CurrentID(), a);
    EXPECT_EQ(changeCount, 5);
}

TEST_F(DeviceListModelTest, RefreshKeepsTheCurrentRowByID)
{
    addSign({"Alpha", 45.5f, -73.6f, ""});
    const int b = addSign({"Bravo", 46.8f, -71.2f, ""});
    const int c = addSign({"Charlie", 47.0f, -70.0f, ""});
    model->Open();
    ASSERT_TRUE(model->Locate(b));

    radar->Connection().executeAutoCommit("update DEVICES set RADARLOCATION = 'New address' where ID = " +
                                          std::to_string(b));
    const int before = changeCount;
    model->Refresh();
    EXPECT_EQ(changeCount, before + 1);
    EXPECT_EQ(model->CurrentID(), b);
    EXPECT_EQ(model->CurrentDevice()->RADARLOCATION, "New address");

    // The current sign gone: the same position stays current.
    radar->Connection().executeAutoCommit("delete from DEVICES where ID = " + std::to_string(b));
    // Deleting b moves c into b's old position, index 1, so c becomes current; once c is deleted
    // too, index 1 lies past the one remaining row and the current index drops to 0.
    model->Refresh();
    EXPECT_EQ(model->CurrentID(), c);
    radar->Connection().executeAutoCommit("delete from DEVICES where ID = " + std::to_string(c));
    model->Refresh();
    EXPECT_EQ(model->CurrentIndex(), 0);
    radar->Connection().executeAutoCommit("delete from DEVICES");
    model->Refresh();
    // With no rows left the ID falls back to 0, as on an open empty list.
    EXPECT_EQ(model->CurrentID(), 0);
}

TEST_F(DeviceListModelTest, CellsAndHeadersInBothLanguages)
{
    addSign({"<b>Rue</b> & Cie", 45.5f, -7.25f, "<i>12</i> Rue de l'Église\nMontréal"});
    model->Open();
    ASSERT_EQ(model->columnCount(), 5);
    // The single row is the current one, so it carries the indicator glyph.
    EXPECT_EQ(cell(0, DeviceListModel::ColIndicator), QStringLiteral("\u25B8"));
    EXPECT_EQ(cell(0, DeviceListModel::ColName), QStringLiteral("<b>Rue</b> & Cie"));
    EXPECT_EQ(cell(0, DeviceListModel::ColIdent), QStringLiteral("<b>Rue"));
    // A stored address is shown as plain text on one line.
    EXPECT_EQ(cell(0, DeviceListModel::ColLocation), QStringLiteral("<i>12</i> Rue de l'Église Montréal"));
    EXPECT_EQ(cell(0, DeviceListModel::ColUpdated), QStringLiteral("2024-09-30 12:34:56"));
    // Each cell's tooltip shows its whole text as it stands, markup included; the indicator has none.
    for (int c = DeviceListModel::ColName; c < DeviceListModel::ColumnCount; ++c) {
        QTextDocument tip;
        tip.setHtml(model->index(0, c).data(Qt::ToolTipRole).toString());
        // Rendering the tooltip as HTML gives back the cell text exactly, so markup in a name or
        // address is escaped rather than interpreted.
        EXPECT_EQ(tip.toPlainText(), cell(0, c)) << c;
    }
    EXPECT_EQ(model->index(0, DeviceListModel::ColIndicator).data(Qt::ToolTipRole).toString(), QString());

    const auto headers = [this] {
        QStringList h;
        for (int c = 0; c < model->columnCount(); ++c)
            h << model->headerData(c, Qt::Horizontal).toString();
        return h;
    };
    EXPECT_EQ(headers(), QStringList({"", "Device name", "Identifier", "Location", "Last update"}));
    int relabelled = 0;
    QObject::connect(model.get(), &QAbstractItemModel::headerDataChanged, [&relabelled] { ++relabelled; });
    // Switching to language 2 relabels every header with a single headerDataChanged signal.
    model->SetLanguage(2);
    EXPECT_EQ(relabelled, 1);
    EXPECT_EQ(headers(),
              QStringList({"", "Nom de l'appareil", "Identifiant", "Emplacement", "Dernière mise à jour"}));
}

} // namespace
