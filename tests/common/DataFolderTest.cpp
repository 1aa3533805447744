/*
 * Checks that layoutUnder puts the data folder at a fixed subpath of the given documents folder,
 * with every other folder, each ending in a slash, and the database file inside it.
 */
#include "common/DataFolder.h"

#include <gtest/gtest.h>

TEST(DataFolder, LayoutUnderTheDocumentsFolder)
{
    const datafolder::Layout l = datafolder::layoutUnder("/home/u/Documents/");
    const std::string data = "/home/u/Documents/Tavrik Services/Velomet2024/";
    EXPECT_EQ(l.DataDir, data);
    EXPECT_EQ(l.DownloadsDir, data + "Downloads/");
    EXPECT_EQ(l.ToReviewDir, data + "ToReview/");
    EXPECT_EQ(l.ProcessedDir, data + "Processed/");
    EXPECT_EQ(l.WorkDir, data + "Work/");
    EXPECT_EQ(l.ParametersDir, data + "Parameters/");
    EXPECT_EQ(l.DatabaseFile, data + "velomet2024.fdb");
}
