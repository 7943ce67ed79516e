#pragma once
// Filling a data set from typed records rather than from text: a database
// load hands over its values as doubles, never as text joined and parsed
// again (a text holding a blank would shift the columns, and a decimal
// comma would be read in the user's locale).

#include "TALInterfaces/EventArgs.h"

#include <cstdint>
#include <string>
#include <vector>

namespace TALInterfaces {

class IRowsFill {
public:
    virtual ~IRowsFill() = default;
    // values holds the records row after row, `columns` values each (the
    // dependent variable last). labels is empty (the set makes its own:
    // prefix and number, the dependent variable's name) or one per column;
    // the character of code 5 in a label becomes a blank. Raises the events
    // of a text load: BeforeDataLoad (e's Rows and Columns set; Cancel ends
    // the load), RecordParsed per record (Cancel or a positive Error stops
    // it; DataLoadCancelled follows a cancel, the error is raised), then
    // AfterDataLoad, and the set is ready. A value that is not finite is
    // 41011 naming its row and column (both from 1); columns that do not
    // divide the values are 41020; on any failure AfterDataLoad is raised
    // and the set holds no records.
    virtual void FillRows(std::vector<double> values, std::int32_t columns, const std::vector<std::string>& labels,
                          std::int32_t pSetType, IParseEventArgs* e = nullptr) = 0;
};

}  // namespace TALInterfaces
