// The groups file: whatever decodes must encode to text that decodes to the same groups.
#include "store/AppGroup.h"

#include "FuzzHome.h"

#include <cstddef>
#include <cstdint>

using namespace pellora;

// Input that decodeList refuses is a normal outcome and ends the run. Past each failed check
// nothing continues, because fuzz::fault aborts, so `*again` is read only when it holds a value.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray json(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<QList<AppGroup>> groups = AppGroup::decodeList(json);
    if (!groups) {
        return 0;
    }
    const QByteArray encoded = AppGroup::encodeList(*groups);
    const std::optional<QList<AppGroup>> again = AppGroup::decodeList(encoded);
    if (!again) {
        fuzz::fault("encoded groups do not decode");
    }
    if (*again != *groups) {
        fuzz::fault("encoded groups decode to other groups");
    }
    // Compares bytes with the encoder's own first output, not with the input, whose spacing may
    // differ.
    if (AppGroup::encodeList(*again) != encoded) {
        fuzz::fault("encoding is not stable");
    }
    return 0;
}
