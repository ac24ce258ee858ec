#pragma once

#include <QStringView>

#include <cstdint>
#include <optional>

namespace pellora::platform {

enum class OnOverflow { Fail, Saturate };

// Reads whole-number text the way the standard integer parser does: one optional "+" or "-",
// then decimal digits and nothing else (no blanks). A value beyond 64 bits fails, or with
// OnOverflow::Saturate is held to the nearest end of the range.
std::optional<std::int64_t> parseDecimalInteger(QStringView text,
                                                OnOverflow overflow = OnOverflow::Fail);

}  // namespace pellora::platform
