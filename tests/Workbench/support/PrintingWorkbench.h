#pragma once
// A workbench whose print commands go through the real print dialog, with
// the failures printing reports collected for the test to look at.
#include "WorkbenchFixture.h"

#include "PrintHelpers/PrintHelpers.h"

#include <string>
#include <vector>

namespace wb {

class PrintingWorkbench : public Workbench {
protected:
    void SetUp() override
    {
        Workbench::SetUp();
        dialogs_->realPrintDialog = true;
        PrintHelpers::setFailureReporter(
            [this](QWidget*, const QString&, const QString& text) { failures_.push_back(text.toStdString()); });
    }
    void TearDown() override
    {
        PrintHelpers::resetFailureReporter();
        Workbench::TearDown();
    }

    std::vector<std::string> failures_;
};

}  // namespace wb
