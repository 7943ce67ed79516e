#pragma once
// The record copy of both wizards: one set of the wizard into the run's set
// table of a type, under the progress window, with the set's labels.

#include "TALInterfaces/DataSet.h"
#include "TALInterfaces/DataSetEvents.h"

#include <cstdint>
#include <memory>
#include <string>

class QWidget;

namespace TAL4objs {
class Run;
}

namespace TAL4RunWiz {

class frmWait;

class RecordCopy : public TALInterfaces::IDataSetEvents {
public:
    // owner: the progress window's owner (may be null); canCancel: whether
    // it offers Stop.
    RecordCopy(QWidget* owner, bool canCancel);
    ~RecordCopy() override;
    RecordCopy(const RecordCopy&) = delete;
    RecordCopy& operator=(const RecordCopy&) = delete;

    // Makes the run's set of that type when it has none and fills it from
    // the source, caption "Saving ... Record " before the count. False when
    // the user stopped (the set's table is as it was); any failure raises.
    bool Copy(TAL4objs::Run& run, std::int32_t setType, const std::shared_ptr<TALInterfaces::IDataSet>& source,
              const std::string& caption);

    // The run set's caption: "Saving " + name + " Record ".
    static std::string CaptionOf(TAL4objs::Run& run, std::int32_t setType);

    // mLiteSet's events.
    void BeforeDataLoad(TALInterfaces::IDataSet& sender, TALInterfaces::IParseEventArgs* e) override;
    void RecordParsed(TALInterfaces::IRecordParsedEventArgs& e) override;

private:
    QWidget* owner_;
    bool canCancel_;
    std::unique_ptr<frmWait> wait_;
};

}  // namespace TAL4RunWiz
