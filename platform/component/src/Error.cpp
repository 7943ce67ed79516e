#include "qlm/Error.h"

namespace qlm {

namespace {
std::string whatText(std::int32_t number, const std::string& source, const std::string& description)
{
    return source + " (" + std::to_string(number) + "): " + description;
}
}  // namespace

Error::Error(std::int32_t number, std::string source, std::string description)
    : std::runtime_error(whatText(number, source, description)),
      number_(number),
      source_(std::move(source)),
      description_(std::move(description))
{
}

void raise(std::int32_t number, std::string source, std::string description)
{
    throw Error(number, std::move(source), std::move(description));
}

}  // namespace qlm
