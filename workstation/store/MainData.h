#pragma once
// The workstation's settings module: version text, folder paths, the data-folder tree, the database file
// provided from the empty template, and the interface language stored in the settings file.

#include "common/AppEnvironment.h"
#include "common/Translation.h"

#include <optional>
#include <string>
#include <vector>

namespace velomet {

// Where the module looks for things; every field left empty takes the production default.
struct TdmMainOptions {
    // The program's folder; default: the folder of the running executable.
    std::optional<std::string> AppDir;
    // The empty template database; default: TemplateRelativePath in the program's folder, else in the
    // current folder.
    std::optional<std::string> TemplateFile;
    // The settings file; default: settings::filePath().
    std::optional<std::string> SettingsFile;
    // The home folder from the user database, asked when HOME is unset or empty; default: getpwuid.
    std::optional<HomeLookup> UserDatabaseHome = std::nullopt;
};

class TdmMain {
public:
    static constexpr const char* TemplateRelativePath = "Support/VELOMET2024.FDB";

    // Runs the creation steps (DataModuleCreate). Never throws for a missing template, a missing home folder
    // or an unreadable stored language: those are collected in CreateErrors(), and the stored language is read
    // even when the database file could not be provided. Without a home folder nothing is created and the folder
    // paths stay empty. The caller shows each message.
    explicit TdmMain(TdmMainOptions options = {});
    // DataModuleDestroy: stores the active interface language.
    ~TdmMain();
    TdmMain(const TdmMain&) = delete;
    TdmMain& operator=(const TdmMain&) = delete;

    // Every folder path ends with "/".
    const std::string& AppVersionText() const { return FAppVersionText; }
    const std::string& AppDir() const { return FAppDir; }
    const std::string& AppTempDir() const { return FAppTempDir; }
    const std::string& DataDir() const { return FDataDir; }
    const std::string& DownloadsDir() const { return FDownloadsDir; }
    const std::string& ToReviewDir() const { return FToReviewDir; }
    const std::string& ProcessedDir() const { return FProcessedDir; }
    const std::string& WorkDir() const { return FWorkDir; }
    const std::string& ParametersDir() const { return FParametersDir; }
    const std::string& DatabaseFile() const { return FDatabaseFile; }

    // Messages of the failures met during creation, in order; empty when all went well.
    const std::vector<std::string>& CreateErrors() const { return FCreateErrors; }

    // Makes the stored language ("Options"/"Language") active. Absent file or key: nothing changes. A value that
    // is not an integer throws std::runtime_error and changes nothing; other numbers than 1 and 2 are ignored.
    void LoadSettings();
    // Writes the active language to the settings file (created with mode 0600, other keys kept). Failures are
    // silent.
    void SaveSettings() noexcept;

    // The language dispatcher that every window's translator follows.
    translation::Dispatcher siLangDispatcher;
    // Captions of the standard message boxes and their buttons (keys in translation::msgdlg).
    static const translation::Table siLangMain;

    // A text of siLangMain in the active language.
    std::string MessageText(std::string_view key) const { return siLangMain.text(key, siLangDispatcher.language()); }

private:
    void DataModuleCreate();
    void DataModuleDestroy() noexcept;
    void ProvideDatabaseFile();

    TdmMainOptions FOptions;
    std::string FSettingsFile;
    std::string FAppVersionText;
    std::string FAppDir;
    std::string FAppTempDir;
    std::string FDataDir;
    std::string FDownloadsDir;
    std::string FToReviewDir;
    std::string FProcessedDir;
    std::string FWorkDir;
    std::string FParametersDir;
    std::string FDatabaseFile;
    std::vector<std::string> FCreateErrors;
};

} // namespace velomet
