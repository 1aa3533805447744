#include "workstation/ui/TabStandIns.h"

#include <QAction>

ReportTab::ReportTab(TdmRadar&, translation::Dispatcher&, QWidget* parent)
    : QWidget(parent), createReport_(new QAction(QStringLiteral("Show"), this)),
      printReport_(new QAction(QStringLiteral("Print"), this))
{
}

HealthTab::HealthTab(TdmRadar&, translation::Dispatcher&, QWidget* parent) : QWidget(parent) {}

DataTab::DataTab(TdmRadar&, translation::Dispatcher&, QWidget* parent) : QWidget(parent) {}
