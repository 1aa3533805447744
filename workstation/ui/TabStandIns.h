#pragma once
// Stand-ins of the Report and Data tabs: empty pages with the operations the main window
// calls. Removed when the real tabs (ReportTab.h, DataTab.h) are in place.

#include "common/Translation.h"
#ifndef Q_MOC_RUN // moc cannot read the concepts of the store's header
#include "workstation/store/RadarData.h"
#endif

#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QAction;

class ReportTab : public QWidget {
    Q_OBJECT
public:
    ReportTab(TdmRadar& radar, translation::Dispatcher& dispatcher, QWidget* parent = nullptr);
    void SetCurrentDevice(const std::optional<DeviceRow>&) {}
    void Activated() {}
    QAction* CreateReportAction() const { return createReport_; }
    QAction* PrintReportAction() const { return printReport_; }

signals:
    void StatusTextChanged(const QString& text);
    void RawDataCaptionChanged(const QString& text);

private:
    QAction* createReport_;
    QAction* printReport_;
};

class DataTab : public QWidget {
    Q_OBJECT
public:
    DataTab(TdmRadar& radar, translation::Dispatcher& dispatcher, QWidget* parent = nullptr);
    void Activated() {}
    void Deactivated() {}
    void SetRawDataCaption(QString) {}
    void SetHealthDataCaption(QString) {}
    void SetHealthRows(std::vector<HealthRow>) {}
    void ResetCaptions() {}
};
