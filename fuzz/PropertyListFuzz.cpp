// Property lists as they come, XML or binary.
#include "PropertyListChecks.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    pellora::fuzz::checkPropertyList(
        QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}
