#include "workstation/ui/TabStandIns.h"

#include <QAction>

ReportTab::ReportTab(TdmRadar&, translation::Dispatcher&, QWidget* parent)
    : QWidget(parent), createReport_(new QAction(QStringLiteral("Show"), this)),
      printReport_(new QAction(QStringLiteral("Print"), this))
{
}

DataTab::DataTab(TdmRadar&, translation::Dispatcher&, QWidget* parent) : QWidget(parent) {}
