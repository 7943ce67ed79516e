#pragma once
// The Copy / - / Print popup menu of the line and bar charts.

#include "qlmtCharts/ChartSurface.h"

#include "qlm/Error.h"

#include <QMenu>

namespace qlmtCharts {

inline QMenu* makeCopyPrintMenu(ChartSurface* chart)
{
    auto* menu = new QMenu(chart);
    menu->setObjectName("ctxMain");
    QAction* copy = menu->addAction(QObject::tr("Copy"));
    copy->setObjectName("mnuMain0");
    menu->addSeparator();
    QAction* print = menu->addAction(QObject::tr("Print"));
    print->setObjectName("mnuMain2");
    QObject::connect(copy, &QAction::triggered, chart, [chart] {
        try {
            chart->CopyPicture();
        } catch (const qlm::Error&) {
            // The clipboard may be held by another program; the menu says nothing.
        }
    });
    QObject::connect(print, &QAction::triggered, chart, [chart] { chart->PrintPicture(); });
    return menu;
}

}  // namespace qlmtCharts
