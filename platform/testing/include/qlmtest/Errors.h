#pragma once
// Test helper: the number of the qlm::Error that a call raises, or 0.

#include "qlm/Error.h"

#include <functional>
#include <string>

namespace qlmtest {

inline int errorNumber(const std::function<void()>& call, std::string* description = nullptr)
{
    try {
        call();
    } catch (const qlm::Error& e) {
        if (description) *description = e.description();
        return e.number();
    }
    return 0;
}

}  // namespace qlmtest
