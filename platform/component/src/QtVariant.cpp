/*
 * Maps each Variant type to a QVariant and back, going through arrays element by element. The
 * round trip does not keep every type: a 16-bit integer returns as a 32-bit one, and an object
 * becomes an invalid QVariant, which reads back as Empty.
 */
#include "qlm/QtVariant.h"

#include <cmath>

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariantList>

namespace qlm {

namespace {
constexpr qint64 kSerialEpochJulianDay = 2415019;  // 1899-12-30
}

QVariant toQVariant(const Variant& value)
{
    switch (value.type()) {
    case VarType::Empty: return QVariant();
    // A null pointer value keeps Null apart from Empty, which is the invalid QVariant.
    case VarType::Null: return QVariant::fromValue(nullptr);
    case VarType::Boolean: return QVariant(value.toBool());
    case VarType::Int16:
    case VarType::Int32: return QVariant(value.toInt32());
    case VarType::Double: return QVariant(value.toDouble());
    case VarType::Date: {
        const double serial = value.toDate().serial;
        // floor keeps the time part non-negative before the epoch too: -1.25 splits into day -2
        // and 0.75, which is 1899-12-28 18:00. Likewise 2.5 is 1900-01-01 12:00.
        const double days = std::floor(serial);
        const QDate date = QDate::fromJulianDay(kSerialEpochJulianDay + static_cast<qint64>(days));
        const int msecs = static_cast<int>(std::llround((serial - days) * 86400000.0));
        return QVariant(QDateTime(date, QTime(0, 0).addMSecs(msecs)));
    }
    case VarType::Text: return QVariant(QString::fromStdString(value.toText()));
    case VarType::Array: {
        QVariantList list;
        for (const auto& v : value.toArray()) list.push_back(toQVariant(v));
        return list;
    }
    case VarType::Object: return QVariant();
    }
    return QVariant();
}

Variant fromQVariant(const QVariant& value)
{
    if (!value.isValid()) return Variant();
    switch (value.typeId()) {
    case QMetaType::Nullptr: return Variant::null();
    case QMetaType::Bool: return Variant(value.toBool());
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar: return Variant(static_cast<std::int32_t>(value.toInt()));
    case QMetaType::Int: return Variant(static_cast<std::int32_t>(value.toInt()));
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qlonglong v = value.toLongLong();
        // Wide integers stay integers where 32 bits suffice; 3000000000 becomes a double, which is
        // exact for whole numbers up to 2^53.
        if (v >= INT32_MIN && v <= INT32_MAX) return Variant(static_cast<std::int32_t>(v));
        return Variant(static_cast<double>(v));
    }
    case QMetaType::Float:
    case QMetaType::Double: return Variant(value.toDouble());
    case QMetaType::QDate:
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        const double days = static_cast<double>(dt.date().toJulianDay() - kSerialEpochJulianDay);
        // Takes date and clock time as the value itself states them, without converting between
        // time zones. A plain QDate counts as midnight.
        return Variant(DateValue{days + dt.time().msecsSinceStartOfDay() / 86400000.0});
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        VariantArray array;
        for (const auto& v : value.toList()) array.push_back(fromQVariant(v));
        return Variant(std::move(array));
    }
    // Any other type goes through its text form; one that Qt cannot convert to a string gives an
    // empty text.
    default: return Variant(value.toString().toStdString());
    }
}

}  // namespace qlm
