// The library's creatable classes. The controls are widgets: created by
// identifier they belong to whoever holds the reference until a form adopts
// them as children, after which the form deletes them.
#include "qlmtCharts/Axis.h"
#include "qlmtCharts/BarChart.h"
#include "qlmtCharts/BlockPanel.h"
#include "qlmtCharts/ColorConverter.h"
#include "qlmtCharts/RTChart.h"
#include "qlmtCharts/Series.h"

#include "qlm/Component.h"

#include <QPointer>

namespace {

template <class Control>
qlm::ObjectPtr makeControl()
{
    auto* control = new Control;
    QPointer<QWidget> guard(control);
    std::shared_ptr<Control> held(control, [guard](Control*) {
        if (guard && !guard->parent()) delete guard.data();
    });
    return std::static_pointer_cast<qlm::Object>(held);
}

}  // namespace

QLM_COMPONENT_LIBRARY(qlmtCharts)
{
    registry.add<qlmtCharts::Axis>("qlmtCharts.Axis");
    registry.add<qlmtCharts::Series>("qlmtCharts.Series");
    registry.add<qlmtCharts::ColorConverter>("qlmtCharts.ColorConverter");
    registry.add("qlmtCharts.RTChart", makeControl<qlmtCharts::RTChart>);
    registry.add("qlmtCharts.BarChart", makeControl<qlmtCharts::BarChart>);
    registry.add("qlmtCharts.BlockPanel", makeControl<qlmtCharts::BlockPanel>);
}
