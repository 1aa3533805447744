/*
 * Runs the log archive import behind the main window's command. Execute guards Run, which asks for
 * a file through a replaceable dialog and builds a LogImporter over the radar store, the window's
 * ImportHost and a progress window. Afterwards it shows one report of damaged, refused, failed and
 * review-bound files. A RunningScope sets FRunning for the length of an import, so Execute ignores
 * a second start and DeferClose can hold back the window's close until the scope ends. An unpack
 * failure stops with its own error box; other exceptions reach the guard's error box.
 */
#include "workstation/ui/ImportCommand.h"

#include "common/QtText.h"
#include "workstation/store/MainData.h"
#include "workstation/store/RadarData.h"
#include "workstation/ui/ProgressForm.h"

#include "widgets/Guard.h"
#include "widgets/MessageBoxes.h"

#include <QFile>
#include <QFileDialog>
#include <QTimer>

namespace velomet {

namespace {

// Each entry gives a key, then the English and the French text; %1, %2 and %3 are filled in with
// QString::arg.
constexpr translation::Entry kEntries[] = {
    {"siOpenDialogZipLogs.Filter", "Kes40K log files|*.ziplogs", "Fichier logs Kes40K|*.ziplogs"},
    {"SID_HEALTH", "Health", "Santé"},
    {"SID_IMPORT_MEMBERS_DAMAGED", "These files of the archive are damaged and were not imported:",
     "Ces fichiers de l'archive sont endommagés et n'ont pas été importés :"},
    {"SID_IMPORT_MEMBERS_REFUSED", "These entries of the archive were refused (unsafe or too deep name, or link):",
     "Ces éléments de l'archive ont été refusés (nom dangereux ou trop profond, ou lien) :"},
    {"SID_IMPORT_UNPACK_FAILED", "The file \"%2\" of the archive \"%1\" could not be unpacked: %3.",
     "Le fichier « %2 » de l'archive « %1 » n'a pas pu être décompressé : %3."},
    {"SID_IMPORT_UNPACK_NO_ROOM",
     "Nothing was imported and the archive is unchanged: import it again once there is room on the disk. "
     "The files already unpacked stay in the work folder until then.",
     "Rien n'a été importé et l'archive n'a pas été modifiée : importez-la de nouveau lorsqu'il y aura de la "
     "place sur le disque. Les fichiers déjà décompressés restent d'ici là dans le dossier de travail."},
    {"SID_IMPORT_UNPACK_AGAIN",
     "Nothing was imported and the archive is unchanged: import it again once the cause is removed. "
     "The files already unpacked stay in the work folder until then.",
     "Rien n'a été importé et l'archive n'a pas été modifiée : importez-la de nouveau une fois la cause "
     "corrigée. Les fichiers déjà décompressés restent d'ici là dans le dossier de travail."},
    {"SID_IMPORT_FILES_FAILED", "These log files could not be imported and stay in the work folder:",
     "Ces fichiers journaux n'ont pas pu être importés et restent dans le dossier de travail :"},
    {"SID_IMPORT_FILES_TO_REVIEW",
     "The database refused readings of these log files, which were moved to the review folder:",
     "La base de données a refusé des relevés de ces fichiers journaux, déplacés dans le dossier à vérifier :"},
    {"SID_IMPORT_MORE", "... and %1 more", "... et %1 de plus"},
};

// A list of the report shows this many names at most, each cut to this many characters; the
// import's log lines hold them all.
constexpr std::size_t kShownNames = 5;
constexpr qsizetype kShownNameChars = 80;

QString shownName(const std::string& name)
{
    const QString text = QString::fromUtf8(name);
    if (text.size() <= kShownNameChars)
        return text;
    // Long names are cut in the middle. With 80 characters, half is 39, so 39 + 1 + 39 = 79
    // characters keep both the start and the end of the name.
    const qsizetype half = (kShownNameChars - 1) / 2;
    return text.left(half) + QChar(0x2026) + text.right(half);
}

// The last part of a path: the file's own name.
std::string fileNameOf(const std::string& path)
{
    // Only '/' is taken as a separator.
    return path.substr(path.find_last_of('/') + 1); // npos + 1: the whole text
}

QString defaultFileDialog(QWidget* parent, const QString& startDir, const QString& filter, const QString& suffix)
{
    QFileDialog dialog(parent);
    dialog.setObjectName("siOpenDialogZipLogs");
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(filter);
    dialog.setDefaultSuffix(suffix);
    dialog.setDirectory(startDir);
    // A cancelled dialog and an accepted one with no file both give an empty text, which Run
    // treats as a cancel.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

} // namespace

const translation::Table ImportCommandTexts{kEntries};

QString QtFileFilter(const QString& filter)
{
    // Only the first bar splits: "Logs|*.a|*.b" gives "Logs (*.a|*.b)". A filter without a bar is
    // returned unchanged.
    const qsizetype bar = filter.indexOf('|');
    if (bar < 0)
        return filter;
    return filter.left(bar) + " (" + filter.mid(bar + 1) + ")";
}

// The window is held as a QPointer so the deferred close can tell when it is gone. The options are
// read from the settings once, here.
ImportCommand::ImportCommand(QWidget* window, TdmMain& dm, TdmRadar& radar, logimport::ImportHost& host,
                             QObject* parent)
    : QObject(parent), FWindow(window), FDm(dm), FRadar(radar), FHost(host),
      FTexts(dm.siLangDispatcher, ImportCommandTexts), FFileDialog(defaultFileDialog),
      FOptions(logimport::ImportOptions::FromSettings())
{
}

void ImportCommand::Execute() noexcept
{
    // A second start while an import runs, for example from the menu while the progress window
    // processes events, returns at once.
    if (FRunning)
        return;
    // Errors from Run, other than the unpack failure handled inside it, end in the guard's error
    // box in the main window's language.
    widgets::guarded(FWindow, {&TdmMain::siLangMain, &FDm.siLangDispatcher}, [this] { Run(); });
}

bool ImportCommand::DeferClose()
{
    if (!FRunning)
        return false;
    FCloseRequested = true;
    return true;
}

void ImportCommand::Run()
{
    // The dialog starts in the downloads folder, with the table's filter turned into Qt's form.
    const QString archive = FFileDialog(FWindow, qs(FDm.DownloadsDir()),
                                        QtFileFilter(qs(FTexts.text("siOpenDialogZipLogs.Filter"))), "ziplogs");
    if (archive.isEmpty())
        return;

    // FRunning is set only once a file has been chosen and is cleared on every way out of Run,
    // exceptions included. A close asked for meanwhile is then posted with a zero timer, so the
    // window closes after Run has returned rather than inside it.
    struct RunningScope {
        ImportCommand& c;
        explicit RunningScope(ImportCommand& command) : c(command)
        {
            c.FRunning = true;
        }
        ~RunningScope()
        {
            c.FRunning = false;
            if (c.FCloseRequested && c.FWindow) {
                c.FCloseRequested = false;
                // With the window as context and the QPointer copied, the close is skipped if the
                // window is destroyed first.
                QTimer::singleShot(0, c.FWindow.data(), [w = c.FWindow] {
                    if (w)
                        w->close();
                });
            }
        }
    } running(*this);

    // A copy: the captions are set per run and FOptions stays as the caller set it.
    logimport::ImportOptions options = FOptions;
    options.HealthCaption = FTexts.text("SID_HEALTH");
    options.SpeedCaption = "Vehicles";
    // The progress window lives only for this import and goes away as Run returns.
    ProgressWindow progress(FWindow);
    logimport::LogImporter importer(FRadar, FHost, progress, {FDm.WorkDir(), FDm.ToReviewDir()}, options);
    // The name's bytes as the file system holds them, whatever their encoding.
    logimport::ImportResult result;
    try {
        result = importer.ImportArchive(QFile::encodeName(archive).toStdString());
    } catch (const zip::ZipWriteError& e) {
        const QString text = qs(FTexts.text("SID_IMPORT_UNPACK_FAILED"))
                                 .arg(shownName(fileNameOf(e.archive())), shownName(e.member()),
                                      QString::fromLocal8Bit(e.code().message()));
        // A full disk gets the advice to free room; any other cause gets the advice to remove the
        // cause first.
        const char* again = e.noRoom() ? "SID_IMPORT_UNPACK_NO_ROOM" : "SID_IMPORT_UNPACK_AGAIN";
        widgets::ShowError(FWindow, {&TdmMain::siLangMain, &FDm.siLangDispatcher}, text + "\n\n" + qs(FTexts.text(again)));
        return;
    }

    QString report;
    // Each non-empty list adds its heading and at most kShownNames names, with a blank line before
    // it if a list came earlier. Example: 8 damaged files show 5 names and "... and 3 more".
    const auto addList = [&](const char* heading, const std::vector<std::string>& names) {
        if (names.empty())
            return;
        if (!report.isEmpty())
            report += "\n\n";
        report += qs(FTexts.text(heading));
        for (std::size_t i = 0; i < names.size() && i < kShownNames; ++i)
            report += "\n" + shownName(names[i]);
        if (names.size() > kShownNames)
            report += "\n" + qs(FTexts.text("SID_IMPORT_MORE")).arg(names.size() - kShownNames);
    };
    // Generic over the result's entry types, each of which carries a name.
    const auto namesOf = [](const auto& entries) {
        std::vector<std::string> names;
        for (const auto& e : entries)
            names.push_back(e.name);
        return names;
    };
    addList("SID_IMPORT_MEMBERS_DAMAGED", namesOf(result.Damaged));
    addList("SID_IMPORT_MEMBERS_REFUSED", result.Refused);
    addList("SID_IMPORT_FILES_FAILED", namesOf(result.Failed));
    std::vector<std::string> moved;
    for (const std::string& path : result.MovedToReview)
        moved.push_back(fileNameOf(path));
    addList("SID_IMPORT_FILES_TO_REVIEW", moved);
    // A clean import, where every list is empty, shows no box.
    if (!report.isEmpty())
        widgets::ShowMessage(FWindow, {&TdmMain::siLangMain, &FDm.siLangDispatcher}, report);
}

} // namespace velomet
