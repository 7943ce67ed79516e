#pragma once
// The new-run wizard: the document creator of the run document type
// ("TAL4RunWiz.NewRunWiz"). It shows the wizard form and, when the user
// finishes, builds a complete, closed run file at a temporary path: a copy
// of the template that fits the category and the number of inputs, the
// form's settings, the training set and (when loaded) the testing set or,
// for a time series, the reshaped series and the series as read, the
// fitness function for binary data. The shell reads Path and Name, asks
// where to keep the file and moves it there.
//
// Failures: no fitting template says which category and input count lack
// one; a template that does not load, a record copy that fails (not a
// user's Stop) or a save that fails (0x800407AA) is reported through the
// error handler under "TAL4RunWiz_NewRunWiz_Run". The temporary file is
// deleted on every path but success, a stopped copy included.

#include "CoreInterfaces/CoreInterfaces.h"
#include "qlm/Object.h"

#include <cstdint>
#include <memory>
#include <string>

class QWidget;

namespace TAL4objs {
class Run;
}

namespace TAL4RunWiz {

class IWizardForm;

// The error of a run that cannot be saved.
inline constexpr std::int32_t kRunNotSaved = static_cast<std::int32_t>(0x800407AAu);
// The run template does not load as a run.
inline constexpr std::int32_t kTemplateNotLoaded = 43001;

class NewRunWiz : public qlm::Object,
                  public CoreInterfaces::IDocumentCreator,
                  public CoreInterfaces::IErrorHandlerConsumer,
                  public CoreInterfaces::IConfigurationConsumer,
                  public CoreInterfaces::IResourceConsumer {
public:
    // IDocumentCreator: Init is Run.
    bool Init(const qlm::ObjectPtr& parent) override { return Run(parent); }
    std::string Name() const override { return name_; }
    void Name(const std::string& RHS) override { name_ = RHS; }
    std::string Path() const override { return tempRunPath_; }
    void Path(const std::string& RHS) override { storedPath_ = RHS; }

    // True when a run file was made: its path is TempRunPath, its name Name.
    // The parent is a window (CoreInterfaces::IWindow) or null.
    bool Run(const qlm::ObjectPtr& parent);
    std::string TempRunPath() const { return tempRunPath_; }

    // Builds the run from a finished form (Run's step 6): True with
    // TempRunPath set; False when the form was not finished, no template
    // fits (after saying so) or the user stopped the copy; any failure
    // raises, the temporary file deleted.
    bool CreateRun(IWizardForm& form);

    std::shared_ptr<CoreInterfaces::IErrorHandler> ErrObj;
    void SetErrorHandler(const std::shared_ptr<CoreInterfaces::IErrorHandler>& pErrorHandler) override
    {
        ErrObj = pErrorHandler;
    }
    void Init(const std::shared_ptr<CoreInterfaces::IConfigurationSettings>& pConfig) override;
    void SetResources(const std::shared_ptr<CoreInterfaces::IResources>& pResources) override;

    // The template for the form's category and inputs; empty after telling
    // the user which are missing.
    static std::string FindTemplate(IWizardForm& form);

private:
    bool SaveRecords(TAL4objs::Run& run, IWizardForm& form);
    static void SetBinaryFitness(TAL4objs::Run& run);

    std::string name_;
    std::string storedPath_;
    std::string tempRunPath_;
    QWidget* parent_ = nullptr;
};

}  // namespace TAL4RunWiz
