// What the workspace panels share through PanelBase: the workspace creates
// each by its feature name and holds its window; suspensions nest; a panel
// deletes a window nobody else holds and leaves a held one detached, so the
// window's later resizes and hiding reach no panel.
#include "PanelTest.h"

#include "TAL4BaseControl/shared/Services.h"
#include "TAL4BaseControl/navigator/Workspace.h"
#include "TAL4BaseControl/data/ctlData.h"
#include "TAL4BaseControl/history/ctlHistory.h"
#include "TAL4BaseControl/results/ctlResults.h"
#include "TAL4BaseControl/scoring/ctlScoring.h"
#include "TAL4BaseControl/results/ctlTimeSeriesRes.h"

#include "CoreInterfaces/Window.h"

#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using namespace TAL4BaseControl;

struct PanelKind {
    const char* feature;
    qlm::ObjectPtr (*make)();
    bool (*is)(const qlm::ObjectPtr&);
};

template <class P>
qlm::ObjectPtr make()
{
    return std::make_shared<P>();
}

template <class P>
bool is(const qlm::ObjectPtr& object)
{
    return std::dynamic_pointer_cast<P>(object) != nullptr;
}

const PanelKind kPanels[] = {
    {"Results", make<ctlResults>, is<ctlResults>},
    {"Predictions", make<ctlTimeSeriesRes>, is<ctlTimeSeriesRes>},
    {"History", make<ctlHistory>, is<ctlHistory>},
    {"Scoring", make<ctlScoring>, is<ctlScoring>},
    {"Data", make<ctlData>, is<ctlData>},
};

QWidget* windowOf(const qlm::ObjectPtr& object)
{
    auto window = qlm::query<CoreInterfaces::IWindow>(object);
    return window ? window->widget() : nullptr;
}

class Panels : public tal4test::PanelTest {
protected:
    void SetUp() override { installServices(); }
    void TearDown() override { removeServices(); }
};

TEST_F(Panels, TheWorkspaceHostsEachUnderItsFeatureNameAndHoldsItsWindow)
{
    auto base = std::make_shared<Base>();
    for (const PanelKind& kind : kPanels) {
        SCOPED_TRACE(kind.feature);
        const qlm::ObjectPtr object = base->panel(kind.feature);
        ASSERT_TRUE(kind.is(object));
        EXPECT_EQ(InterfaceHelpers::AsPanel(object)->FeatureName(), kind.feature);
        ASSERT_NE(windowOf(object), nullptr);
        EXPECT_EQ(windowOf(object)->parentWidget(), base->widget());
    }
}

TEST_F(Panels, SuspensionsNestAndNeverGoBelowNone)
{
    for (const PanelKind& kind : kPanels) {
        SCOPED_TRACE(kind.feature);
        const qlm::ObjectPtr object = kind.make();
        TALInterfaces::IPanel& panel = *InterfaceHelpers::AsPanel(object);
        EXPECT_FALSE(panel.SuspendEvents());
        panel.setSuspendEvents(true);
        panel.setSuspendEvents(true);
        panel.setSuspendEvents(false);
        EXPECT_TRUE(panel.SuspendEvents());
        panel.setSuspendEvents(false);
        EXPECT_FALSE(panel.SuspendEvents());
        panel.setSuspendEvents(false);
        panel.setSuspendEvents(true);
        EXPECT_TRUE(panel.SuspendEvents());
    }
}

TEST_F(Panels, APanelDeletesItsOwnWindowAndLeavesAHeldOneDetached)
{
    for (const PanelKind& kind : kPanels) {
        SCOPED_TRACE(kind.feature);
        qlm::ObjectPtr object = kind.make();
        QPointer<QWidget> own = windowOf(object);
        ASSERT_FALSE(own.isNull());
        object.reset();
        EXPECT_TRUE(own.isNull());

        QWidget holder;
        holder.resize(900, 700);
        holder.show();
        object = kind.make();
        QPointer<QWidget> held = windowOf(object);
        held->setParent(&holder);
        held->show();
        object.reset();
        ASSERT_FALSE(held.isNull());
        // Shown, resized and hidden with no panel behind it.
        held->resize(800, 600);
        held->hide();
        held->show();
        EXPECT_TRUE(held->isVisible());
    }
}

}  // namespace
