// Descriptor texts as the controls' saved state holds them: read as a
// connection, an item and a collection; whatever reads is written again, and
// from the second writing on the text stays the same (the first may
// normalise line ends).
#include "DataPartsLib/ConnectionInfo.h"
#include "DataPartsLib/DataSourceItems.h"
#include "qlm/Error.h"
#include "qlmfuzz/FuzzSupport.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

template <class T>
void roundTrip(const std::string& text)
{
    T object;
    try {
        object.FromString(text);
    } catch (const qlm::Error&) {
        return;
    }
    T second;
    second.FromString(object.ToString());
    const std::string written = second.ToString();
    T third;
    third.FromString(written);
    if (third.ToString() != written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qlmfuzz::isolateProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    roundTrip<DataPartsLib::ConnectionInfo>(text);
    roundTrip<DataPartsLib::DataSourceItem>(text);
    roundTrip<DataPartsLib::DataSourceItems>(text);
    return 0;
}
