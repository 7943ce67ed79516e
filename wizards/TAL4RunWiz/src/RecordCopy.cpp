/*
 * Copies a data set's records into one of a run's sets while a progress window counts them. Copy
 * subscribes this object to the target set's events and calls SetData; BeforeDataLoad sizes and
 * shows the window, and RecordParsed advances it and passes a stop back to the set. Window and
 * subscription last for one Copy call.
 */
#include "RecordCopy.h"

#include "TAL4RunWiz/Library.h"
#include "TAL4RunWiz/RunWizHelper.h"
#include "TAL4RunWiz/frmWait.h"

#include "TAL4objs/Run.h"
#include "qlm/Error.h"

#include <QApplication>

namespace TAL4RunWiz {

namespace {

// Subscribes for the life of one copy, whatever way it ends.
class Subscription {
public:
    Subscription(TALInterfaces::IDataSetEventSource* source, TALInterfaces::IDataSetEvents* sink)
        : source_(source), sink_(sink)
    {
        if (source_) source_->Subscribe(sink_);
    }
    ~Subscription()
    {
        if (source_) source_->Unsubscribe(sink_);
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

private:
    TALInterfaces::IDataSetEventSource* source_;
    TALInterfaces::IDataSetEvents* sink_;
};

}  // namespace

RecordCopy::RecordCopy(QWidget* owner, bool canCancel) : owner_(owner), canCancel_(canCancel) {}

// Defined here because unique_ptr needs the complete frmWait type to delete it, and the header
// merely declares that class.
RecordCopy::~RecordCopy() = default;

std::string RecordCopy::CaptionOf(TAL4objs::Run& run, std::int32_t setType)
{
    if (run.ProblemCategory() == 2 && setType == 2) return "Saving Time Series Record ";
    auto set = qlm::query<TALInterfaces::IDataSet>(run.GetDataSet(setType));
    return "Saving " + (set ? set->Name() : std::string()) + " Record ";
}

bool RecordCopy::Copy(TAL4objs::Run& run, std::int32_t setType, const std::shared_ptr<TALInterfaces::IDataSet>& source,
                      const std::string& caption)
{
    if (!source) qlm::raise(91, "RecordCopy", "There is no data set to save.");
    if (!run.ContainsSet(setType)) run.InitDataSet(setType);
    const qlm::ObjectPtr target = run.GetDataSet(setType);
    auto set = qlm::require<TALInterfaces::IDataSet>(target, "IDataSet");

    wait_ = std::make_unique<frmWait>(owner_);
    // Closes the window however Copy ends. It is declared before the subscription and so destroyed
    // after it, which keeps events from arriving once the window is gone.
    struct Unload {
        std::unique_ptr<frmWait>& wait;
        ~Unload() { wait.reset(); }
    } unload{wait_};
    wait_->FormCaption("Saving Records...");
    wait_->CaptionText(caption.empty() ? "Saving " + set->Name() + " Record " : caption);
    wait_->CanCancel(canCancel_);

    // The subscription holds a raw pointer; target, declared earlier, keeps the set alive until it
    // has unsubscribed.
    const Subscription subscription(qlm::query<TALInterfaces::IDataSetEventSource>(target).get(), this);
    try {
        set->SetData(qlm::query<qlm::Object>(source), setType);
    } catch (const qlm::Error&) {
        // A stop ends the copy with the set as it was; anything else is a failure.
        if (wait_->Cancelled) return false;
        throw;
    }
    // Covers a stop after which SetData returned without raising; the labels are then not copied.
    if (wait_->Cancelled) return false;
    if (source->HasLabels()) {
        std::string labels = RunWizHelper::JoinLabels(*source);
        set->SetLabels(labels);
    }
    return true;
}

void RecordCopy::BeforeDataLoad(TALInterfaces::IDataSet&, TALInterfaces::IParseEventArgs* e)
{
    if (!wait_) return;
    wait_->MaxValue(e ? e->Rows() : 0);
    wait_->Init();
    // Without a QApplication the window is not shown, but the counting goes on.
    // changeOverrideCursor replaces the current override cursor instead of stacking another, so no
    // extra restore is owed.
    if (qobject_cast<QApplication*>(QApplication::instance())) {
        QApplication::changeOverrideCursor(Qt::BusyCursor);
        wait_->show();
        QApplication::processEvents();
    }
}

void RecordCopy::RecordParsed(TALInterfaces::IRecordParsedEventArgs& e)
{
    if (wait_) e.setCancel(wait_->Increment());
}

}  // namespace TAL4RunWiz
