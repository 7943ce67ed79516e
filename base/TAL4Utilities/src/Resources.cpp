#include "TAL4Utilities/Resources.h"

#include "Utility.h"

namespace TAL4Utilities {

void Resources::Init(const std::string& path, const std::string& language)
{
    language_ = language;
    texts_.Load(path.empty() ? detail::locations().LogPath() + "resources.xml" : path);
}

}  // namespace TAL4Utilities
