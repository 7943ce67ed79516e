#pragma once
// What the two wizard classes use of the wizard form, as an interface: the
// library's form (frmWizard) behind it in the workbench, a form of the
// tests' own when the wizards' rules are tested without a window.

#include "CoreInterfaces/CoreInterfaces.h"
#include "TALInterfaces/DataSet.h"
#include "TALInterfaces/Dictionary.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace TAL4objs {
class Run;
}

namespace TAL4RunWiz {

class IWizardForm {
public:
    virtual ~IWizardForm() = default;
    virtual void WizardErrorHandler(std::shared_ptr<CoreInterfaces::IErrorHandler> handler) = 0;
    // The change mode's set-up, in the order the change wizard calls it.
    virtual void SetDataSourceType(std::int32_t sourceType) = 0;
    virtual void FormMode(std::int32_t mode) = 0;
    virtual void ChooseCategory(std::int32_t category) = 0;
    virtual void SetupChangeMode(std::int32_t setType, std::int32_t category, bool adding) = 0;
    virtual void LoadTimeSeriesSettings(TAL4objs::Run& run) = 0;
    // Centres the form over the window, keeping its size.
    virtual void CentreOver(QWidget& parent) = 0;
    // Shows the form modally; the answer is Finished.
    virtual bool ShowModal() = 0;
    virtual bool Finished() const = 0;
    // Index 1 or 2.
    virtual std::shared_ptr<TALInterfaces::IDataSet> GetDatasSet(std::int32_t index) = 0;
    virtual std::string GetDataPath(std::int32_t index) = 0;
    virtual std::int32_t CurrentCategory() = 0;
    virtual std::int32_t GetTerminalCount(std::int32_t index) = 0;
    // The texts of the run-name and embedding-dimension boxes.
    virtual std::string RunName() = 0;
    virtual std::string EmbeddingDimensionText() = 0;
    // Every bound control writes its value under its key (UpdateAddParams).
    virtual void WriteParameters(TALInterfaces::IDictionary& parameters) = 0;
    // The form's window, when it has one.
    virtual QWidget* Window() = 0;
};

// A form answered without a window (build-time tools, benchmarks): already
// finished, with nothing to set up, centre or show; the derived class gives
// the sets, the category and the parameters.
class FilledWizardForm : public IWizardForm {
public:
    void WizardErrorHandler(std::shared_ptr<CoreInterfaces::IErrorHandler>) override {}
    void SetDataSourceType(std::int32_t) override {}
    void FormMode(std::int32_t) override {}
    void ChooseCategory(std::int32_t) override {}
    void SetupChangeMode(std::int32_t, std::int32_t, bool) override {}
    void LoadTimeSeriesSettings(TAL4objs::Run&) override {}
    void CentreOver(QWidget&) override {}
    bool ShowModal() override { return true; }
    bool Finished() const override { return true; }
    QWidget* Window() override { return nullptr; }
};

using WizardFormFactory = std::function<std::shared_ptr<IWizardForm>()>;

// The form the wizards make: the library's frmWizard unless a factory was
// given (null puts the library's back).
std::shared_ptr<IWizardForm> CreateWizardForm();
void SetWizardFormFactory(WizardFormFactory factory);

}  // namespace TAL4RunWiz
