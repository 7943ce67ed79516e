#pragma once
// The analysis views' wait pointer: the arrow with an hourglass for as long
// as the scope lives. It does not let pending messages run.

#include <QApplication>

namespace QLMAnalysisViews {

class Hourglass {
public:
    Hourglass() { QApplication::setOverrideCursor(Qt::BusyCursor); }
    ~Hourglass() { QApplication::restoreOverrideCursor(); }
    Hourglass(const Hourglass&) = delete;
    Hourglass& operator=(const Hourglass&) = delete;
};

}  // namespace QLMAnalysisViews
