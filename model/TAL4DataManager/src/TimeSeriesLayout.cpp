/*
 * Turns three whole-number properties and a row count into the sizes that buildTimeSeriesLayout
 * allocates and indexes by, raising FormatData for sizes it could not fill.
 */
#include "TimeSeriesLayout.h"

#include "SharedFunctions.h"
#include "qlm/Variant.h"

namespace TAL4DataManager {

TimeSeriesShape timeSeriesShape(const PropertyBag& properties, std::int64_t rows)
{
    TimeSeriesShape shape;
    shape.testingSamples = wholeNumberProperty(properties, "TestingSamples");
    shape.embedding = wholeNumberProperty(properties, "EmbeddingDimension");
    shape.delay = wholeNumberProperty(properties, "DelayTime");
    shape.length = rows;
    if (shape.delay == 0) raiseBare(err::FormatData);

    const double perDelay = static_cast<double>(rows) / shape.delay;
    const double k = qlm::roundHalfEven(perDelay - shape.testingSamples - shape.embedding);
    // Tested before the signs, so a negative delay that makes k negative gives zero records, not
    // an error.
    if (k <= 0) {
        shape.records = 0;
        return shape;
    }
    if (k > 2147483647.0 || shape.delay < 0 || shape.testingSamples < 0 || shape.embedding < 0)
        raiseBare(err::FormatData);
    shape.records = static_cast<std::int32_t>(k);
    shape.strided = static_cast<std::int64_t>(qlm::roundHalfEven(perDelay - 1)) + 1;
    // The two roundings can disagree: 11 rows, delay 2, T 0 and E 2 give k = 4 but M = 5, so
    // firstEnd is 1 and the window would start at -1.
    const std::int64_t firstEnd = shape.strided - 1 - shape.testingSamples - (shape.records - 1);
    if (firstEnd - shape.embedding < 0) raiseBare(err::FormatData);
    if (shape.testingSamples > 0 &&
        rows - 1 - static_cast<std::int64_t>(shape.testingSamples - 1) * shape.delay < 0)
        raiseBare(err::FormatData);
    return shape;
}

}  // namespace TAL4DataManager
