// Parsing a whole JSON text into a tree of values in an arena.
#pragma once

#include <string_view>

#include "base/arena.h"
#include "base/err.h"
#include "base/json_value.h"

namespace zt::base::json {

struct ParseOptions {
  // A key given twice in one object is DuplicateField. When off, both members are kept in text
  // order and the reader of the tree decides.
  bool refuse_duplicates = true;
  // Every string and number text is copied into the arena, so the tree outlives the text.
  // When off, strings without escapes and number texts are views into the text.
  bool copy_strings = true;
};

// Builds the tree iteratively (no recursion), nesting capped as the scanner caps it.
// Errors: SyntaxError, UnexpectedEndOfInput, DuplicateField, OutOfMemory. On failure the arena
// may hold a partial tree; it is released with the arena.
Status parse(std::string_view text, Arena& arena, const ParseOptions& options, Value*& root);

}  // namespace zt::base::json
