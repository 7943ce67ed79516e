/*
 * Copies source over target and then deletes source, ignoring a failure of that last delete.
 */
#include "SafeFile.h"

#include "qlm/SafeFile.h"

#include <filesystem>

namespace Shell {

void moveFileReplacing(const std::string& source, const std::string& target)
{
    qlm::removeLeftoverCopies(target);
    qlm::replaceWithCopy(source, target);
    std::error_code ec;
    std::filesystem::remove(source, ec);
}

}  // namespace Shell
