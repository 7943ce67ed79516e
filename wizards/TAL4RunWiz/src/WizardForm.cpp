/*
 * Puts the wizard dialog behind the IWizardForm interface and decides which implementation callers
 * get. CreateWizardForm returns what an installed factory makes, or else an adapter that owns a
 * frmWizard and passes calls on to it. Callers therefore need neither the dialog class nor its
 * controls.
 */
#include "TAL4RunWiz/WizardForm.h"

#include "TAL4RunWiz/frmWizard.h"

#include "TAL4UtilitiesUI/ParamsShared.h"

#include <QLineEdit>
#include <QWidget>

namespace TAL4RunWiz {

namespace {

// The library's form behind the interface.
class FormAdapter : public IWizardForm {
public:
    void WizardErrorHandler(std::shared_ptr<CoreInterfaces::IErrorHandler> handler) override
    {
        form_.WizardErrorHandler(std::move(handler));
    }
    void SetDataSourceType(std::int32_t sourceType) override { form_.SetDataSourceType(sourceType); }
    void FormMode(std::int32_t mode) override { form_.FormMode(mode); }
    void ChooseCategory(std::int32_t category) override { form_.ChooseCategory(category); }
    void SetupChangeMode(std::int32_t setType, std::int32_t category, bool adding) override
    {
        form_.SetupChangeMode(setType, category, adding);
    }
    void LoadTimeSeriesSettings(TAL4objs::Run& run) override { form_.LoadTimeSeriesSettings(run); }
    void CentreOver(QWidget& parent) override
    {
        const QRect outer = parent.frameGeometry();
        const QSize size = form_.frameGeometry().size();
        // Centres by the outer frames, title bars included. A parent at left 100 with width 1000
        // and a form of width 600 give 100 + 400 / 2 = 300.
        form_.move(outer.left() + (outer.width() - size.width()) / 2, outer.top() + (outer.height() - size.height()) / 2);
    }
    bool ShowModal() override { return form_.ShowModal(); }
    bool Finished() const override { return form_.Finished(); }
    std::shared_ptr<TALInterfaces::IDataSet> GetDatasSet(std::int32_t index) override { return form_.GetDatasSet(index); }
    std::string GetDataPath(std::int32_t index) override { return form_.GetDataPath(index); }
    std::int32_t CurrentCategory() override { return form_.CurrentCategory(); }
    std::int32_t GetTerminalCount(std::int32_t index) override { return form_.GetTerminalCount(index); }
    std::string RunName() override { return form_.txtRunName()->text().toStdString(); }
    std::string EmbeddingDimensionText() override { return form_.txtEmbeddDim()->text().toStdString(); }
    void WriteParameters(TALInterfaces::IDictionary& parameters) override
    {
        TAL4UtilitiesUI::ParamsShared().UpdateAddParams(form_, parameters);
    }
    // The pointer is valid only as long as the adapter, which holds the form as a member.
    QWidget* Window() override { return &form_; }

private:
    frmWizard form_;
};

// A function-local static, so a factory can be installed during static initialisation without
// depending on its order.
WizardFormFactory& factory()
{
    static WizardFormFactory value;
    return value;
}

}  // namespace

std::shared_ptr<IWizardForm> CreateWizardForm()
{
    // The first pair of parentheses fetches the stored factory, the second calls it.
    if (factory()) return factory()();
    return std::make_shared<FormAdapter>();
}

// An empty factory brings back the default adapter.
void SetWizardFormFactory(WizardFormFactory value) { factory() = std::move(value); }

}  // namespace TAL4RunWiz
