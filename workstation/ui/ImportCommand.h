#pragma once
// The workstation's "Import Speed Sign Data File..." command: the file dialog, the progress window
// and the log archive import, run on the window's thread while the window stays usable. One import
// at a time: a second start while one runs does nothing, and a close request of the main window
// waits for its end.
//
// The main window keeps one ImportCommand and implements logimport::ImportHost for the log lines,
// the markers, the sign selection and the sign list; the command shows the progress window and
// processes pending events itself (ProgressWindow).

#include "common/Translation.h"
#include "workstation/import/ImportHost.h"
#include "workstation/import/LogImport.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

namespace velomet {
class TdmMain;
class TdmRadar;

// Texts of the command: the open dialog's filter, the health pass's caption, the reports of
// archive members that were not imported.
extern const translation::Table ImportCommandTexts;

// The open dialog's filter, as the table writes it ("Kes40K log files|*.ziplogs"), for Qt's file
// dialogs ("Kes40K log files (*.ziplogs)").
QString QtFileFilter(const QString& filter);

class ImportCommand : public QObject {
    Q_OBJECT
public:
    // Shows an open dialog over parent, starting in startDir, with a filter in Qt's form and a default
    // suffix; returns the chosen file, or an empty text when the user cancelled.
    using FileDialog = std::function<QString(QWidget* parent, const QString& startDir, const QString& filter,
                                             const QString& defaultSuffix)>;

    // window: the main window (owner of the dialogs and progress window); host: its part of the import.
    ImportCommand(QWidget* window, TdmMain& dm, TdmRadar& radar, logimport::ImportHost& host, QObject* parent = nullptr);

    // The action's handler (acnImportSpeedSignDataExecute): asks for an archive and imports it. Never
    // throws: errors are shown in the default error box. Does nothing while an import runs.
    void Execute() noexcept;
    bool Running() const { return FRunning; }

    // For the main window's close request: true while an import runs, in which case the caller ignores
    // the request and the window is closed once the import has ended.
    bool DeferClose();

    // Replaces the file dialog (tests).
    void SetFileDialog(FileDialog dialog) { FFileDialog = std::move(dialog); }
    // The options of the next imports; by default the settings' (Import/MaxExtractRatio).
    void SetOptions(const logimport::ImportOptions& options) { FOptions = options; }

private:
    void Run();

    QPointer<QWidget> FWindow;
    TdmMain& FDm;
    TdmRadar& FRadar;
    logimport::ImportHost& FHost;
    translation::Translator FTexts;
    FileDialog FFileDialog;
    logimport::ImportOptions FOptions;
    bool FRunning = false;
    bool FCloseRequested = false;
};

} // namespace velomet
