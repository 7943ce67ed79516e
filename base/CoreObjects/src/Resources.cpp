/*
 * Loads one language's texts; "en" reads "en.res.xml" under the resource path.
 */
#include "Resources.h"

#include "Library.h"

namespace CoreObjects {

void Resources::Init(const std::string& language)
{
    language_ = language;
    texts_.Load(locations().ResourcePath() + language + ".res.xml");
}

}  // namespace CoreObjects
