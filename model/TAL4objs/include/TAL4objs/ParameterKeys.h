#pragma once
// The run parameters the system uses, as named constants of the run file's
// catalogue (RunFileFormat/ParameterKeys.h): the key text "namespace#element"
// and the type code its writers give it. The evolution engine reads each
// parameter from the one value column the type code selects, so write them
// with their own codes:
//
//   run.Parameters()->SetValueEx(keys::set_gen::Head.key, keys::set_gen::Head.type, 8);
//   setParameter(*run.Parameters(), keys::set_gen::Head, 8);   // the same

#include "RunFileFormat/ParameterKeys.h"
#include "TALInterfaces/Dictionary.h"

namespace TAL4objs {

using RunFileFormat::ParameterKey;
namespace keys = RunFileFormat::keys;

// Stores a value under a catalogue key with the key's own type code.
inline void setParameter(TALInterfaces::IDictionary& parameters, const ParameterKey& key, const qlm::Variant& value)
{
    parameters.SetValueEx(key.key, key.type, value);
}

}  // namespace TAL4objs
