/*
 * Tests TdmMain, the data module, against an empty temporary home with the XDG variables unset. It
 * must place its data folder under Documents in HOME and create Downloads and Parameters there. It
 * keeps existing folders, including a symlink to a folder. If a folder cannot be created, it
 * leaves it missing without failing. Message texts follow the dispatcher's active language, which
 * starts as English.
 */
#include "linktool/FormWidgets.h"
#include "linktool/MainData.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using testsupport::ScopedEnv;
using testsupport::TempDir;

// Members are built in declaration order, so HOME already points at the temporary folder when
// dataDir is computed and when a test constructs TdmMain.
class WavecartSettingsModule : public ::testing::Test {
protected:
    TempDir home;
    ScopedEnv homeEnv{"HOME", home.path().string()};
    ScopedEnv docsEnv{"XDG_DOCUMENTS_DIR", std::nullopt};
    ScopedEnv configEnv{"XDG_CONFIG_HOME", std::nullopt};
    // The trailing slash matches the folder getters, which return paths ending in '/' so file
    // names can simply be appended.
    const std::string dataDir = home / "Documents/Tavrik Services/Velomet2024/";
};

TEST_F(WavecartSettingsModule, CreatesTheDownloadAndParameterFolders)
{
    wavecart::TdmMain dm;
    EXPECT_EQ(dm.DataDir(), dataDir);
    EXPECT_EQ(dm.DownloadsDir(), dataDir + "Downloads/");
    EXPECT_EQ(dm.ParametersDir(), dataDir + "Parameters/");
    EXPECT_TRUE(fs::is_directory(dm.DownloadsDir()));
    EXPECT_TRUE(fs::is_directory(dm.ParametersDir()));
    EXPECT_EQ(dm.siLangDispatcher.language(), translation::English);
}

TEST_F(WavecartSettingsModule, KeepsExistingFoldersAndLinksToFolders)
{
    const fs::path elsewhere = home / "elsewhere";
    fs::create_directories(elsewhere);
    testsupport::writeFile(elsewhere / "kept.ziplogs", "x");
    fs::create_directories(dataDir);
    // Downloads already exists as a symlink to another folder; the module must use it, not replace
    // it.
    fs::create_directory_symlink(elsewhere, dataDir + "Downloads");

    wavecart::TdmMain dm;
    EXPECT_TRUE(fs::is_symlink(dataDir + "Downloads"));
    EXPECT_TRUE(fs::exists(dm.DownloadsDir() + "kept.ziplogs"));
    EXPECT_TRUE(fs::is_directory(dm.ParametersDir()));
}

TEST_F(WavecartSettingsModule, AFolderThatCannotBeCreatedIsLeftForLater)
{
    // A plain file named Documents makes every folder creation fail; the constructor must still
    // succeed.
    testsupport::writeFile(home / "Documents", "a file where the folder should be");
    wavecart::TdmMain dm;
    EXPECT_FALSE(fs::exists(dm.DownloadsDir()));
    EXPECT_FALSE(fs::exists(dm.ParametersDir()));
}

TEST(WavecartMessageTexts, FollowTheActiveLanguage)
{
    TempDir home;
    ScopedEnv homeEnv{"HOME", home.path().string()};
    wavecart::TdmMain dm;
    namespace msgdlg = translation::msgdlg;
    EXPECT_EQ(dm.MessageText(msgdlg::Error), "Error");
    EXPECT_EQ(dm.MessageText(msgdlg::Cancel), "Cancel");
    // Switching the language changes what the same module returns; "OK" is the same in both
    // languages.
    dm.siLangDispatcher.setLanguage(translation::French);
    EXPECT_EQ(dm.MessageText(msgdlg::Error), "Erreurs");
    EXPECT_EQ(dm.MessageText(msgdlg::Cancel), "Effacer");
    EXPECT_EQ(dm.MessageText(msgdlg::OK), "OK");
}

} // namespace
