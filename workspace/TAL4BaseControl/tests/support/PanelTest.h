#pragma once
// What the panel tests install around each case: the shipped configuration,
// a message display and an error handler that record, and the engines of
// the build; and what they take away again. Also the printing-failure case
// the printable panels share.
#include "Fakes.h"
#include "RunControl.h"
#include "TestSettings.h"

#include "TAL4BaseControl/engine/EngineAccess.h"
#include "TAL4BaseControl/shared/Services.h"

#include "PrintHelpers/PrintHelpers.h"
#include "TAL4Utilities/Prompt.h"
#include "TALInterfaces/Controls.h"

#include <QPrinter>
#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tal4test {

class PanelTest : public ::testing::Test {
protected:
    void installServices()
    {
        TAL4BaseControl::Engines::setFolder("");
        use = std::make_unique<UsingSettings>(Settings::fromFile(appConfigPath()));
        prompt = std::make_shared<runcontrol_test::RecordingPrompt>();
        TAL4Utilities::setMessageDisplay(prompt);
        errors = std::make_shared<fakes::ErrorRecorder>();
        TAL4BaseControl::Library::setErrorHandler(errors);
    }
    void removeServices()
    {
        TAL4Utilities::setMessageDisplay(nullptr);
        TAL4BaseControl::Library::setErrorHandler(nullptr);
        use.reset();
        TAL4BaseControl::Library::reset();
    }

    std::unique_ptr<UsingSettings> use;
    std::shared_ptr<runcontrol_test::RecordingPrompt> prompt;
    std::shared_ptr<fakes::ErrorRecorder> errors;
};

// Prints the panel into a PDF file that cannot be written (pdf in a folder
// that does not exist): Cancel in the printer dialog says nothing, the
// failed print shows the printer message once.
inline void expectPrintFailureReportedAndCancelSilent(TALInterfaces::IPrintable& panel, const std::string& pdf)
{
    std::vector<std::string> failures;
    PrintHelpers::setFailureReporter(
        [&](QWidget*, const QString&, const QString& text) { failures.push_back(text.toStdString()); });
    bool cancel = true;
    PrintHelpers::setPrinterDialog([&](QPrinter& printer, QWidget*, PrintHelpers::PrinterChoice&) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        return !cancel;
    });
    panel.PrintContents();
    EXPECT_TRUE(failures.empty());
    cancel = false;
    panel.PrintContents();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].rfind("Printer error. Please check that the printer is installed and ready.", 0), 0u);
    PrintHelpers::resetPrinterDialog();
    PrintHelpers::resetFailureReporter();
}

}  // namespace tal4test
