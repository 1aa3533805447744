#include "linktool/MainData.h"

#include "common/AppEnvironment.h"
#include "common/DataFolder.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace wavecart {

namespace {

namespace msgdlg = translation::msgdlg;

constexpr translation::Entry MessageEntries[] = {
    {msgdlg::Warning, "Warning", "Attention"},
    {msgdlg::Error, "Error", "Erreurs"},
    {msgdlg::Information, "Information", "Information"},
    {msgdlg::Confirm, "Confirm", "Confirmer"},
    {msgdlg::Yes, "&Yes", "&Oui"},
    {msgdlg::No, "&No", "&Non"},
    {msgdlg::OK, "OK", "OK"},
    {msgdlg::Cancel, "Cancel", "Effacer"},
    {msgdlg::Abort, "&Abort", "&"},
    {msgdlg::Retry, "&Retry", "&Reessayer"},
    {msgdlg::Ignore, "&Ignore", "&Ignorer"},
    {msgdlg::All, "&All", "&Tout"},
    {msgdlg::NoToAll, "N&o to All", "Non pour tout"},
    {msgdlg::YesToAll, "Yes to &All", "O&ui pour tout"},
    {msgdlg::Help, "&Help", "&Aide"},
};

// Creates a folder with its missing parents unless it exists (a link to a folder counts); failures
// are left for the folder's user to meet.
void ensureFolder(const std::string& path)
{
    std::error_code ec;
    if (!std::filesystem::is_directory(path, ec))
        std::filesystem::create_directories(path, ec);
}

} // namespace

const translation::Table TdmMain::siLangMain{MessageEntries};

TdmMain::TdmMain(HomeLookup userDatabaseHome) { DataModuleCreate(userDatabaseHome); }

void TdmMain::DataModuleCreate(HomeLookup userDatabaseHome)
{
    const std::string documents = GetSpecialFolderPath(userDatabaseHome);
    if (documents.empty()) // no place for the data: nothing is created, least of all below the current folder
        throw std::runtime_error(datafolder::noHomeFolderMessage());
    datafolder::Layout folders = datafolder::layoutUnder(documents);
    FDataDir = std::move(folders.DataDir);
    FDownloadsDir = std::move(folders.DownloadsDir);
    FParametersDir = std::move(folders.ParametersDir);
    ensureFolder(FDownloadsDir);
    ensureFolder(FParametersDir);
}

} // namespace wavecart
