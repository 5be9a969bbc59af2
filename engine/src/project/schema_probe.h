// The schema probe: a project document's schema version, found before the document is read.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/err.h"

namespace zt::project {

// Walks the top-level object's members, checking the syntax of the whole text, and reads the
// member schema_version (number or string) as a uint32; 0 when there is none. Members nested
// deeper are not looked at. Errors: Invalid when the text is not exactly one JSON object, or
// its schema_version is given twice or is not a uint32; OutOfMemory. `too_deep` tells an Invalid
// text that nests deeper than the scanner follows, whatever else it holds.
base::Status probeSchema(std::string_view text, uint32_t& schema, bool& too_deep);

}  // namespace zt::project
