// Binary property lists: every input is read after the binary header, so no mutation is spent
// on finding it.
#include "PropertyListChecks.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    pellora::fuzz::checkPropertyList(
        "bplist00" + QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}
