#pragma once
// A database module on a database built from the schema.

#include "tests/store/TempDatabase.h"
#include "workstation/store/RadarData.h"

#include <gtest/gtest.h>

#include <memory>

class RadarDatabaseTest : public SchemaDatabaseTest {
protected:
    void SetUp() override
    {
        radar = std::make_unique<velomet::TdmRadar>(path, kTestPassword);
        ASSERT_EQ(radar->CreationError(), "");
    }
    void TearDown() override { radar.reset(); }

    // A raw list of no reading, for rows put into its working table by hand.
    std::shared_ptr<velomet::ReportResult> emptyList()
    {
        return radar->CreateReport({0, {2024, 1, 1}, {2024, 1, 1}, 'B', -1, velomet::REPORT_DIR_BOTH});
    }

    std::unique_ptr<velomet::TdmRadar> radar;
};
