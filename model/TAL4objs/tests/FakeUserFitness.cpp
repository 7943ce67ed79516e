// A stand-in for the outside user fitness library: every model scores 321.5
// on the training set.
#include "TAL3FFTypes.h"

#include <cstdint>

extern "C" __attribute__((visibility("default"))) std::int32_t TestingMainFF(TestRecordProc /*recordCallback*/,
                                                                            std::int32_t dataSetSelector,
                                                                            const char* /*runPath*/, double* results,
                                                                            const std::int32_t* /*chromosome*/)
{
    results[1] = 321.5;
    return dataSetSelector == 1 ? 0 : 9;
}
