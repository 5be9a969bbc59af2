// Schema migration: upgrading project documents of schemas 1 to 9 to the current schema.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/arena.h"
#include "base/err.h"
#include "base/growable.h"
#include "base/json_value.h"

namespace zt::project::migrate {

// One upgrade step turns a document tree of schema s into one of schema s + 1, in place,
// allocating in arena. Members a step adds come last in their object.

// Names unnamed tracks "Track 1", "Track 2", ... by their position. Error: Invalid when tracks
// is not an array of objects.
base::Status v1ToV2(base::Arena& arena, base::json::Value& root);
// Schemas 2 to 9 differ in nothing the reader sees.
base::Status v2ToV3(base::Arena& arena, base::json::Value& root);

// Parses a document of schema `from` (1 to 9), runs the steps up to schema 10 and appends the
// result to out as compact text. Errors: DuplicateField (a key twice in one object anywhere),
// Invalid (the root or tracks of the wrong form), OutOfMemory; syntax errors when the text is
// not JSON.
base::Status upgrade(std::string_view text, uint32_t from, base::ByteBuffer& out);

}  // namespace zt::project::migrate
