#pragma once
// TdmMain: the transfer tool's settings module. It works out the shared data folder's paths once,
// creates "Downloads/" and "Parameters/", and owns the language dispatcher with the captions of the
// standard message boxes. It keeps nothing between runs.

#include "common/AppEnvironment.h"
#include "common/Translation.h"

#include <string>

namespace wavecart {

class TdmMain {
public:
    // Runs the creation steps (DataModuleCreate). A folder that cannot be created is not an error here:
    // it shows where the folder is used. Without a home folder (HOME unset or empty and none in the
    // user database, asked through userDatabaseHome) nothing is created and std::runtime_error is thrown.
    explicit TdmMain(HomeLookup userDatabaseHome = UserDatabaseHome);
    TdmMain(const TdmMain&) = delete;
    TdmMain& operator=(const TdmMain&) = delete;

    // Folder paths, each ending with "/".
    const std::string& DataDir() const { return FDataDir; }
    const std::string& DownloadsDir() const { return FDownloadsDir; }
    const std::string& ParametersDir() const { return FParametersDir; }

    // The dispatcher that the main window and the parameter editor follow; English at creation.
    translation::Dispatcher siLangDispatcher;
    // Captions of the standard message boxes and their buttons (keys in translation::msgdlg).
    static const translation::Table siLangMain;

    // A text of siLangMain in the active language.
    std::string MessageText(std::string_view key) const { return siLangMain.text(key, siLangDispatcher.language()); }

private:
    void DataModuleCreate(HomeLookup userDatabaseHome);

    std::string FDataDir;
    std::string FDownloadsDir;
    std::string FParametersDir;
};

} // namespace wavecart
