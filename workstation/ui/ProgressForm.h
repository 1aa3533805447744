#pragma once
// The small window that shows which log file the import reads and how far it has come. It is shown
// (not modal) for the length of one import pass and cannot be closed by the user.

#include "common/Progress.h"

#include <QWidget>

#include <memory>

class QLabel;
class QProgressBar;

namespace velomet {

class TfrmProgress : public QWidget {
    Q_OBJECT
public:
    // A window of its own over `owner` (centred on it when shown), with the given caption.
    TfrmProgress(QWidget* owner, const QString& ACaption);

    // The file being read: its name, the bar's maximum (its record count) and position 0.
    void SetFile(const QString& fileName, qint64 maximum);
    void SetPosition(qint64 position);

    QLabel* LabelFilename = nullptr;
    QProgressBar* ProgressBar = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    qint64 FMaximum = 0;
};

// A long operation's progress shown in a TfrmProgress over `owner`, from ProgressBegin to
// ProgressEnd, with Qt's pending events processed.
class ProgressWindow : public ProgressSink {
public:
    explicit ProgressWindow(QWidget* owner);
    ~ProgressWindow() override;

    void ProgressBegin(const std::string& caption, const std::string& fileName, std::int64_t maximum) override;
    void ProgressFile(const std::string& fileName, std::int64_t maximum) override;
    void ProgressStep(std::int64_t position) override;
    void ProgressEnd() noexcept override;
    void ProcessPendingEvents() override;

private:
    QWidget* FOwner;
    std::unique_ptr<TfrmProgress> FForm;
};

} // namespace velomet
