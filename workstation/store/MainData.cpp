#include "workstation/store/MainData.h"

#include "common/AppEnvironment.h"
#include "common/DataFolder.h"
#include "common/SafeFile.h"
#include "common/Settings.h"

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <utility>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velomet {

namespace fs = std::filesystem;

namespace {

using namespace translation;

constexpr Entry MessageBoxTexts[] = {
    {msgdlg::Warning, "Warning", "Attention"},
    {msgdlg::Error, "Error", "Erreur"},
    {msgdlg::Information, "Information", "Information"},
    {msgdlg::Confirm, "Confirm", "Conformation"},
    {msgdlg::Yes, "&Yes", "Oui"},
    {msgdlg::No, "&No", "Non"},
    {msgdlg::OK, "OK", "Ok"},
    {msgdlg::Cancel, "Cancel", "Annuler"},
    {msgdlg::Abort, "&Abort", "Annuler"},
    {msgdlg::Retry, "&Retry", "Réessayer"},
    {msgdlg::Ignore, "&Ignore", "Ignorer"},
    {msgdlg::All, "&All", "Tous"},
    {msgdlg::NoToAll, "N&o to All", "Non a tous"},
    {msgdlg::YesToAll, "Yes to &All", "Oui a tous"},
    {msgdlg::Help, "&Help", "Aide"},
};

const QString LanguageKey = QStringLiteral("Options/Language");

std::string errnoText(int error) { return std::error_code(error, std::generic_category()).message(); }

std::string executableFolder()
{
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : WithTrailingSlash(exe.parent_path().string());
}

void copyContent(int from, int to)
{
    char buffer[1 << 16];
    for (;;) {
        std::error_code ec;
        const std::size_t n = safefile::readFully(from, buffer, sizeof buffer, ec);
        if (ec)
            throw std::system_error(ec);
        if (n == 0)
            return;
        if (const std::error_code written = safefile::writeAll(to, buffer, n))
            throw std::system_error(written);
    }
}

// Copies `from` to the new file `target` through a temporary file in the same folder, so that `target` either
// holds the whole copy or does not exist. An existing `target` is never replaced: when it appears meanwhile it
// is kept as it is. The copy holds the user's traffic data: it is readable and writable by its owner alone,
// whatever the template's mode.
void copyFileNoReplace(const std::string& from, const std::string& target)
{
    const auto fail = [&](const std::string& why) {
        return std::runtime_error("Cannot copy the template database \"" + from + "\" to \"" + target +
                                  "\": " + why);
    };

    safefile::UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in)
        throw fail(errnoText(errno));
    struct stat st {};
    if (::fstat(in.get(), &st) != 0)
        throw fail(errnoText(errno));
    if (!S_ISREG(st.st_mode))
        throw fail("the template is not a regular file");

    const std::string folder = safefile::parentDirectory(target);
    std::string tmpPath;
    try {
        safefile::TempFile tmp = safefile::createTempFile(folder, ".fdb.tmp");
        tmpPath = tmp.path;
        copyContent(in.get(), tmp.fd.get());
        if (::fchmod(tmp.fd.get(), S_IRUSR | S_IWUSR) != 0)
            throw std::system_error(errno, std::generic_category());
        safefile::fsyncFd(tmp.fd.get(), tmp.path);
        if (const std::error_code ec = tmp.fd.close())
            throw std::system_error(ec);
        const std::error_code ec = safefile::renameNoReplace(tmp.path, target);
        if (ec && ec != std::errc::file_exists)
            throw std::system_error(ec);
        if (!ec)
            tmpPath.clear();
        else
            safefile::removeFile(std::exchange(tmpPath, {})); // the target appeared meanwhile: kept as it is
    } catch (const std::system_error& e) {
        if (!tmpPath.empty())
            safefile::removeFile(tmpPath);
        throw fail(errnoText(e.code().value()));
    }
    try {
        safefile::fsyncDirectory(folder);
    } catch (const std::system_error&) {
        // The file is in place; only its durability across a crash is less certain.
    }
}

} // namespace

const translation::Table TdmMain::siLangMain{MessageBoxTexts};

TdmMain::TdmMain(TdmMainOptions options) : FOptions(std::move(options)) { DataModuleCreate(); }

TdmMain::~TdmMain() { DataModuleDestroy(); }

void TdmMain::DataModuleCreate()
{
    FSettingsFile = FOptions.SettingsFile ? *FOptions.SettingsFile : settings::filePath();

    std::uint16_t major = 0, minor = 0, release = 0, build = 0;
    GetAppFileVersion(major, minor, release, build);
    FAppVersionText = FormatVersionText(major, minor, release, build);

    FAppDir = FOptions.AppDir ? WithTrailingSlash(*FOptions.AppDir) : executableFolder();
    FAppTempDir = GetTempDirectory();
    const std::string documents = GetSpecialFolderPath(FOptions.UserDatabaseHome.value_or(UserDatabaseHome));
    if (documents.empty()) {
        // No place for the data: nothing is created, least of all below the current folder.
        FCreateErrors.push_back(datafolder::noHomeFolderMessage());
        try {
            LoadSettings();
        } catch (const std::exception& e) {
            FCreateErrors.emplace_back(e.what());
        }
        return;
    }
    datafolder::Layout folders = datafolder::layoutUnder(documents);
    FDataDir = std::move(folders.DataDir);
    FDownloadsDir = std::move(folders.DownloadsDir);
    FToReviewDir = std::move(folders.ToReviewDir);
    FProcessedDir = std::move(folders.ProcessedDir);
    FWorkDir = std::move(folders.WorkDir);
    FParametersDir = std::move(folders.ParametersDir);
    FDatabaseFile = std::move(folders.DatabaseFile);

    // A folder that cannot be created shows later, where it is used.
    for (const std::string* dir :
         {&FDataDir, &FDownloadsDir, &FToReviewDir, &FProcessedDir, &FWorkDir, &FParametersDir}) {
        std::error_code ec;
        if (!fs::is_directory(*dir, ec))
            fs::create_directories(fs::path(*dir).parent_path(), ec);
    }

    // Each failure is collected so that the stored language is read whatever happened to the database file:
    // otherwise the exit would store English over a stored French.
    try {
        ProvideDatabaseFile();
    } catch (const std::exception& e) {
        FCreateErrors.emplace_back(e.what());
    }
    try {
        LoadSettings();
    } catch (const std::exception& e) {
        FCreateErrors.emplace_back(e.what());
    }
}

void TdmMain::ProvideDatabaseFile()
{
    std::error_code ec;
    if (fs::exists(fs::symlink_status(FDatabaseFile, ec)))
        return;

    std::string source;
    if (FOptions.TemplateFile) {
        source = *FOptions.TemplateFile;
    } else {
        std::vector<std::string> candidates;
        if (!FAppDir.empty())
            candidates.push_back(FAppDir + TemplateRelativePath);
        candidates.emplace_back(TemplateRelativePath); // relative to the current folder
        for (const std::string& candidate : candidates) {
            if (fs::exists(candidate, ec)) {
                source = candidate;
                break;
            }
        }
        if (source.empty()) {
            const fs::path current = fs::current_path(ec);
            throw std::runtime_error(std::string("The template database \"") + TemplateRelativePath +
                                     "\" was found neither in the program's folder \"" + FAppDir +
                                     "\" nor in the current folder \"" + current.string() +
                                     "\"; the database file \"" + FDatabaseFile + "\" could not be created.");
        }
    }
    copyFileNoReplace(source, FDatabaseFile);
}

void TdmMain::LoadSettings()
{
    QSettings settings(QString::fromStdString(FSettingsFile), QSettings::IniFormat);
    const QVariant value = settings.value(LanguageKey);
    if (!value.isValid())
        return;
    bool ok = false;
    // A value read from the file is a text (a list when it holds commas); one written in this process is a number.
    const QString text = value.typeId() == QMetaType::QStringList ? value.toStringList().join(QLatin1Char(','))
                                                                  : value.toString();
    const qlonglong language = text.trimmed().toLongLong(&ok);
    if (!ok)
        throw std::runtime_error("The interface language stored in \"" + FSettingsFile +
                                 "\" (Options, Language = \"" + text.toStdString() + "\") is not a number.");
    if (language >= INT_MIN && language <= INT_MAX)
        siLangDispatcher.setLanguage(static_cast<int>(language));
}

void TdmMain::SaveSettings() noexcept
{
    try {
        const fs::path path(FSettingsFile);
        std::error_code ec;
        if (path.has_parent_path())
            fs::create_directories(path.parent_path(), ec);
        // The file may hold secrets: create it private, and keep it so before QSettings rewrites it (its
        // replacement file takes the existing file's permissions).
        const int fd = ::open(FSettingsFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
        ::chmod(FSettingsFile.c_str(), 0600);
        {
            QSettings settings(QString::fromStdString(FSettingsFile), QSettings::IniFormat);
            settings.setValue(LanguageKey, siLangDispatcher.language());
            settings.sync();
        }
        ::chmod(FSettingsFile.c_str(), 0600);
    } catch (...) {
    }
}

void TdmMain::DataModuleDestroy() noexcept { SaveSettings(); }

} // namespace velomet
