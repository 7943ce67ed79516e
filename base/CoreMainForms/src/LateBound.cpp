/*
 * Turns a member name and call kind into a read, a write or an invocation through Qt's meta-object
 * system. For the property kinds callByName looks for a declared property first and then a dynamic
 * one, while the method kind goes to invokeMethod, which searches the invokable methods and slots.
 * Values cross between qlm::Variant and QVariant on the way in and out, and converted shapes an
 * argument to the declared type. Failures leave as raised errors, not as return values.
 */
#include "LateBound.h"

#include "CoreInterfaces/CoreInterfaces.h"
#include "qlm/QtVariant.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <QObject>

namespace CoreMainForms {

namespace {

constexpr const char* kSource = "CoreMainForms";

[[noreturn]] void noSuchMember(const std::string& name)
{
    qlm::raise(438, kSource, "Object doesn't support this property or method: " + name);
}

bool hasDynamicProperty(const QObject& object, const QByteArray& name)
{
    return object.dynamicPropertyNames().contains(name);
}

// The value as the parameter type wants it.
QVariant converted(const qlm::Variant& value, QMetaType type)
{
    QVariant q = qlm::toQVariant(value);
    if (type.id() == QMetaType::QVariant) return q;
    if (!q.convert(type)) qlm::raise(qlm::errc::TypeMismatch, kSource, "Type mismatch");
    return q;
}

qlm::Variant invokeMethod(QObject& object, const QByteArray& name, const qlm::VariantArray& arguments)
{
    const QMetaObject* meta = object.metaObject();
    // Counts down because inherited methods have the lower indexes, so a method of the derived
    // class is found before one of its bases. Only name and parameter count are compared: of two
    // overloads with one parameter, the one with the higher index is taken whatever the argument's
    // type.
    for (int i = meta->methodCount() - 1; i >= 0; --i) {
        const QMetaMethod method = meta->method(i);
        if (method.name() != name || method.parameterCount() != static_cast<int>(arguments.size())) continue;
        if (method.methodType() != QMetaMethod::Method && method.methodType() != QMetaMethod::Slot) continue;
        // argument and result must live until invoke returns, since the generic wrappers hold only
        // pointers to their data.
        QVariant argument;
        QGenericArgument generic;
        if (!arguments.empty()) {
            argument = converted(arguments.front(), method.parameterMetaType(0));
            generic = QGenericArgument(method.parameterMetaType(0).name(), argument.data());
        }
        const QMetaType returnType = method.returnMetaType();
        QVariant result;
        QGenericReturnArgument genericResult;
        if (returnType.isValid() && returnType.id() != QMetaType::Void) {
            result = QVariant(returnType);
            genericResult = QGenericReturnArgument(returnType.name(), result.data());
        }
        if (!method.invoke(&object, Qt::DirectConnection, genericResult, generic))
            qlm::raise(qlm::errc::InvalidProcedureCall, kSource, "Invalid procedure call: " + name.toStdString());
        // A QVariant result sits inside another QVariant, so the inner one is taken out first.
        if (returnType.id() == QMetaType::QVariant) return qlm::fromQVariant(result.value<QVariant>());
        return qlm::fromQVariant(result);
    }
    noSuchMember(name.toStdString());
}

}  // namespace

qlm::Variant callByName(QObject& object, const std::string& name, std::int32_t callType,
                        const qlm::VariantArray& arguments)
{
    using namespace CoreInterfaces;
    const QByteArray member = QByteArray::fromStdString(name);
    const QMetaObject* meta = object.metaObject();
    const int index = meta->indexOfProperty(member.constData());
    // noSuchMember does not return, so no case runs into the next; a break means a wrong number of
    // arguments or an unknown kind and ends at the raise below.
    switch (callType) {
    case CallKind::PropertyGet:
        if (!arguments.empty()) break;
        if (index >= 0) return qlm::fromQVariant(meta->property(index).read(&object));
        if (hasDynamicProperty(object, member)) return qlm::fromQVariant(object.property(member.constData()));
        noSuchMember(name);
    case CallKind::PropertyLet:
    case CallKind::PropertySet:
        if (arguments.size() != 1) break;
        if (index >= 0) {
            const QMetaProperty property = meta->property(index);
            if (!property.isWritable()) noSuchMember(name);
            if (!property.write(&object, converted(arguments.front(), property.metaType())))
                qlm::raise(qlm::errc::TypeMismatch, kSource, "Type mismatch: " + name);
            return {};
        }
        // The name must exist already, because setProperty would otherwise add a new dynamic
        // property for a misspelt name.
        if (hasDynamicProperty(object, member)) {
            object.setProperty(member.constData(), qlm::toQVariant(arguments.front()));
            return {};
        }
        noSuchMember(name);
    case CallKind::Method: return invokeMethod(object, member, arguments);
    default: break;
    }
    qlm::raise(qlm::errc::InvalidProcedureCall, kSource, "Invalid procedure call: " + name);
}

}  // namespace CoreMainForms
