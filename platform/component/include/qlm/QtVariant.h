#pragma once
// Conversions between Variant and QVariant at the user-interface edge.

#include "qlm/Variant.h"

#include <QVariant>

namespace qlm {

QVariant toQVariant(const Variant& value);
Variant fromQVariant(const QVariant& value);

}  // namespace qlm
