// The typed readers of the project model: a JSON value tree in, model records out.
#pragma once

#include <string_view>

#include "base/arena.h"
#include "base/err.h"
#include "base/json_value.h"
#include "project/model.h"

namespace zt::project {

// The two sources of records differ in small ways. Document: numbers are read from their text
// as written (float32 straight from the decimal text), and a fixed array of the wrong length is
// UnexpectedToken. Edit: numbers are read from the tree's integer, float or number text, an
// integer-valued float selects no enumeration value, and a wrong length is LengthMismatch.
enum class ReadMode : uint8_t { Document, Edit };

// Every string and list that a reader produces is allocated in arena; nothing refers back into
// the tree. A failed read may leave garbage in the arena, never in out.
struct ReadContext {
  base::Arena& arena;
  ReadMode mode;
};

// Reads one tree value as a model field of type T: Str, uint8_t, uint16_t, uint32_t, int64_t
// (times), float, bool, Vec2, Vec4, any enumeration of the model, any record (a JSON object;
// members in any order, unknown and repeated keys refused, absent fields defaulted, absent
// required fields MissingField), std::optional of Text, Mask, Time or uint16_t (null is none),
// and List of any record or of Vec2.
// Errors: UnexpectedToken, UnknownField, DuplicateField, MissingField, InvalidNumber,
// InvalidCharacter, Overflow, InvalidEnumTag, LengthMismatch (edit mode), OutOfMemory.
template <typename T>
base::Status readField(const ReadContext& context, const base::json::Value& value, T& out);

// project.model.fromJson: the typed reader over a whole document text. Reads schema_version as
// a plain uint32; neither migrates nor validates. Errors: those of readField in document mode,
// and SyntaxError, UnexpectedEndOfInput from the text.
base::Status fromJson(base::Arena& arena, std::string_view text, Model& out);

}  // namespace zt::project
