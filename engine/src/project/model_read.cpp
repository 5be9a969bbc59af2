// The typed readers of the project model, driven by the records' field lists.
#include "project/model_read.h"

#include <cmath>

#include "base/json_parse.h"
#include "base/number_text.h"
#include "project/model_fields.h"

namespace zt::project {

namespace {

using base::Err;
using base::Status;
using base::json::Kind;
using base::json::Value;

// Text that the number rules read: a string, or the written form of a number.
bool hasNumberText(const Value& v, ReadMode mode) {
  if (v.kind == Kind::String || v.kind == Kind::NumberText) return true;
  // In document mode an Integer or Float is read from its text too, so the readers' branches on
  // those two kinds serve edit mode.
  return mode == ReadMode::Document && v.isNumber();
}

template <typename T>
Status readInteger(const ReadContext& c, const Value& v, T& out) {
  if (hasNumberText(v, c.mode)) return base::numtext::readInteger(v.text, out);
  // The bounds are widened to a signed 128-bit type so that a negative v.integer is never
  // converted to a large unsigned value in the comparison. For uint8_t, 255 is stored while 256
  // and -1 are Overflow.
  constexpr __int128 lo = std::numeric_limits<T>::min();
  constexpr __int128 hi = std::numeric_limits<T>::max();
  if (v.kind == Kind::Integer) {
    if (v.integer < lo || v.integer > hi) return Err::Overflow;
    out = static_cast<T>(v.integer);
    return {};
  }
  if (v.kind == Kind::Float) {
    // 5.0 goes on and is stored as 5, while 5.5 is InvalidNumber. A NaN also stops here, because
    // it is unequal to itself; an infinity passes this test and fails the range test.
    if (std::trunc(v.number) != v.number) return Err::InvalidNumber;
    // Every bound is a power of two or one less, so comparing with the next power is exact.
    if (v.number < static_cast<double>(lo) || v.number >= static_cast<double>(hi) + 1.0) return Err::Overflow;
    // The range test must come first, since converting an out-of-range double to an integer is
    // undefined. For int64_t, hi becomes 2^63 as a double and adding 1.0 leaves it there, so 2^63
    // itself is already refused.
    out = static_cast<T>(v.number);
    return {};
  }
  return Err::UnexpectedToken;
}

Status readFloat(const ReadContext& c, const Value& v, float& out) {
  if (hasNumberText(v, c.mode)) return base::numtext::readFloat32(v.text, out);
  if (v.kind == Kind::Integer) {
    // A float holds 24 significant bits, so larger integers may be rounded: 16777217 becomes
    // 16777216. This is not reported as an error.
    out = static_cast<float>(v.integer);
    return {};
  }
  if (v.kind == Kind::Float) {
    out = static_cast<float>(v.number);
    return {};
  }
  return Err::UnexpectedToken;
}

template <typename E>
Status readEnum(const ReadContext& c, const Value& v, E& out) {
  using Info = EnumInfo<E>;
  if (hasNumberText(v, c.mode)) {
    // A token is tried first; only text that matches none is read as a number.
    if (auto value = fromToken<E>(v.text)) {
      out = *value;
      return {};
    }
    auto number = base::numtext::readEnumNumber(v.text, Info::kBits);
    // Text that is neither a token nor a number ends as InvalidEnumTag, whatever the number reader
    // reported. The count is tested as well as the width: with a kCount of 5, 4 is the last number
    // taken.
    if (!number || *number >= Info::kCount) return Err::InvalidEnumTag;
    out = static_cast<E>(*number);
    return {};
  }
  if (v.kind == Kind::Integer) {
    if (v.integer < 0 || static_cast<uint64_t>(v.integer) >= Info::kCount) return Err::InvalidEnumTag;
    out = static_cast<E>(v.integer);
    return {};
  }
  // Even 2.0 is refused here, although readInteger would take it. The separate test gives numbers
  // InvalidEnumTag and leaves UnexpectedToken to the other kinds.
  if (v.kind == Kind::Float) return Err::InvalidEnumTag;
  return Err::UnexpectedToken;
}

Status readString(const ReadContext& c, const Value& v, Str& out) {
  if (v.kind == Kind::String) {
    // The copy is what lets the record outlive the tree, whose strings may still point into the
    // source text.
    const char* copy = c.arena.copyString(v.text);
    if (copy == nullptr) return Err::OutOfMemory;
    out = Str(std::string_view(copy, v.text.size));
    return {};
  }
  if (v.kind != Kind::Array) return Err::UnexpectedToken;
  // The writer's form for bytes that are not UTF-8: one number per byte.
  size_t n = v.elements.size;
  // An empty array still asks for one byte, because a null pointer is taken to mean that memory
  // ran out.
  auto* bytes = static_cast<char*>(c.arena.allocate(n == 0 ? 1 : n, 1));
  if (bytes == nullptr) return Err::OutOfMemory;
  for (size_t i = 0; i < n; ++i) {
    uint8_t byte = 0;
    // Reading each element as uint8_t gives the range check: 256 ends the whole string with
    // Overflow, and out keeps its old value.
    ZT_TRY(readInteger(c, v.elements[i], byte));
    bytes[i] = static_cast<char>(byte);
  }
  out = Str(std::string_view(bytes, n));
  return {};
}

// Declared early because the readers are mutually recursive: readList and MemberReader call
// readAny, which calls readList and readRecord again for nested values.
template <typename T>
Status readAny(const ReadContext& c, const Value& v, T& out);

template <size_t N>
Status readFixed(const ReadContext& c, const Value& v, std::array<float, N>& out) {
  if (v.kind != Kind::Array) return Err::UnexpectedToken;
  std::array<float, N> values{};
  // At most N elements are read before the length is judged, so a bad element is reported ahead of
  // a wrong length. With N = 2, [1, 2, 3] reads 1 and 2 and then fails on its length; the third
  // element is never looked at.
  size_t n = v.elements.size < N ? v.elements.size : N;
  for (size_t i = 0; i < n; ++i) ZT_TRY(readFloat(c, v.elements[i], values[i]));
  if (v.elements.size != N) return c.mode == ReadMode::Edit ? Err::LengthMismatch : Err::UnexpectedToken;
  out = values;
  return {};
}

template <typename T>
Status readList(const ReadContext& c, const Value& v, List<T>& out) {
  if (v.kind != Kind::Array) return Err::UnexpectedToken;
  size_t n = v.elements.size;
  T* items = c.arena.allocArray<T>(n);
  if (items == nullptr) return Err::OutOfMemory;
  for (size_t i = 0; i < n; ++i) {
    // Each slot is constructed before a reader assigns to it, so the assignment works on a live
    // object with default values.
    new (&items[i]) T();
    ZT_TRY(readAny(c, v.elements[i], items[i]));
  }
  // Set only once all elements are read; after a failure the finished items stay behind in the
  // arena, but out does not refer to them.
  out = List<T>{items, n};
  return {};
}

// Visits the record's fields looking for one member's key; reads the member into that field.
struct MemberReader {
  MemberReader(const ReadContext& c, const base::json::Member& m, uint32_t& s)
      : context(c), member(m), seen(s) {}

  const ReadContext& context;
  const base::json::Member& member;
  uint32_t& seen;  // one bit per field already given
  unsigned index = 0;
  bool found = false;
  Status status;

  template <typename F>
  void operator()(std::string_view key, F& field, bool /*required*/ = false) {
    // The index must advance for each field visited, matching or not, because RequiredCheck
    // numbers the fields the same way. The mask has 32 bits, so a record's list can hold at most
    // 32 fields; a larger shift would be undefined.
    unsigned bit = index++;
    if (found || key != member.key.view()) return;
    found = true;
    // The mask outlives this reader, which handles a single member, so a key given twice is
    // noticed at its second member, before that value is read.
    if (seen & (1u << bit)) {
      status = Err::DuplicateField;
      return;
    }
    seen |= 1u << bit;
    status = readAny(context, member.value, field);
  }
};

// Second pass over the same field list, run after the members are read. It relies on describe
// visiting the fields in the same order as for MemberReader, so that bit i means the same field in
// both.
struct RequiredCheck {
  explicit RequiredCheck(uint32_t s) : seen(s) {}

  uint32_t seen;
  unsigned index = 0;
  bool missing = false;

  template <typename F>
  void operator()(std::string_view, F&, bool required = false) {
    if (required && !(seen & (1u << index))) missing = true;
    ++index;
  }
};

template <typename R>
Status readRecord(const ReadContext& c, const Value& v, R& out) {
  if (v.kind != Kind::Object) return Err::UnexpectedToken;
  // Members are read into a fresh record, so absent fields keep their defaults and out changes
  // only when the whole object was accepted.
  R record{};
  uint32_t seen = 0;
  for (const base::json::Member& member : v.members) {
    MemberReader reader(c, member, seen);
    fields::describe(reader, record);
    // This test must precede the status: with no matching field the status is still success, and
    // an unknown key would pass unnoticed.
    if (!reader.found) return Err::UnknownField;
    ZT_TRY(reader.status);
  }
  RequiredCheck check(seen);
  fields::describe(check, record);
  if (check.missing) return Err::MissingField;
  out = record;
  return {};
}

template <typename T>
Status readAny(const ReadContext& c, const Value& v, T& out) {
  // bool must be tested before the integral types, since std::is_integral_v is true for it as
  // well.
  if constexpr (std::is_same_v<T, bool>) {
    if (v.kind != Kind::Bool) return Err::UnexpectedToken;
    out = v.boolean;
    return {};
  } else if constexpr (std::is_enum_v<T>) {
    return readEnum(c, v, out);
  } else if constexpr (std::is_integral_v<T>) {
    return readInteger(c, v, out);
  } else if constexpr (std::is_same_v<T, float>) {
    return readFloat(c, v, out);
  } else if constexpr (std::is_same_v<T, Str>) {
    return readString(c, v, out);
  } else if constexpr (fields::IsFixedArray<T>::value) {
    return readFixed(c, v, out);
  } else if constexpr (fields::IsOptional<T>::value) {
    if (v.kind == Kind::Null) {
      out.reset();
      return {};
    }
    // The inner value starts from defaults, not from what out held, so a given value replaces the
    // old one entirely.
    typename T::value_type inner{};
    ZT_TRY(readAny(c, v, inner));
    out = inner;
    return {};
  } else if constexpr (fields::IsList<T>::value) {
    return readList(c, v, out);
  } else {
    static_assert(fields::Record<T>, "no reader for this field type");
    return readRecord(c, v, out);
  }
}

}  // namespace

template <typename T>
Status readField(const ReadContext& context, const Value& value, T& out) {
  return readAny(context, value, out);
}

// The template's body is visible only in this source file, so each type that other files read
// needs an instantiation here; without it their calls fail to link.
#define ZT_READ_FIELD(T) template Status readField<T>(const ReadContext&, const Value&, T&);
ZT_READ_FIELD(Str)
ZT_READ_FIELD(uint8_t)
ZT_READ_FIELD(uint16_t)
ZT_READ_FIELD(uint32_t)
ZT_READ_FIELD(int64_t)
ZT_READ_FIELD(float)
ZT_READ_FIELD(bool)
ZT_READ_FIELD(Vec2)
ZT_READ_FIELD(Vec4)
ZT_READ_FIELD(LoopType)
ZT_READ_FIELD(Dither)
ZT_READ_FIELD(PaletteMode)
ZT_READ_FIELD(Quantizer)
ZT_READ_FIELD(AssetKind)
ZT_READ_FIELD(Fit)
ZT_READ_FIELD(TextAlignment)
ZT_READ_FIELD(TextPreset)
ZT_READ_FIELD(RevealStyle)
ZT_READ_FIELD(KeyProperty)
ZT_READ_FIELD(Interp)
ZT_READ_FIELD(MaskKind)
ZT_READ_FIELD(AnimationPhase)
ZT_READ_FIELD(Direction)
ZT_READ_FIELD(Ease)
ZT_READ_FIELD(TransitionKind)
ZT_READ_FIELD(Blend)
ZT_READ_FIELD(FilterKind)
ZT_READ_FIELD(AnimationKind)
ZT_READ_FIELD(Model)
ZT_READ_FIELD(Canvas)
ZT_READ_FIELD(Output)
ZT_READ_FIELD(Asset)
ZT_READ_FIELD(Track)
ZT_READ_FIELD(Clip)
ZT_READ_FIELD(Crop)
ZT_READ_FIELD(Transform)
ZT_READ_FIELD(Text)
ZT_READ_FIELD(TextStroke)
ZT_READ_FIELD(TextShadow)
ZT_READ_FIELD(TextBox)
ZT_READ_FIELD(Keyframe)
ZT_READ_FIELD(Filter)
ZT_READ_FIELD(Mask)
ZT_READ_FIELD(Stroke)
ZT_READ_FIELD(Animation)
ZT_READ_FIELD(FrameOverride)
ZT_READ_FIELD(Transition)
ZT_READ_FIELD(std::optional<Text>)
ZT_READ_FIELD(std::optional<Mask>)
ZT_READ_FIELD(std::optional<Time>)
ZT_READ_FIELD(std::optional<uint16_t>)
ZT_READ_FIELD(List<Asset>)
ZT_READ_FIELD(List<Track>)
ZT_READ_FIELD(List<Clip>)
ZT_READ_FIELD(List<Keyframe>)
ZT_READ_FIELD(List<Filter>)
ZT_READ_FIELD(List<Stroke>)
ZT_READ_FIELD(List<Animation>)
ZT_READ_FIELD(List<FrameOverride>)
ZT_READ_FIELD(List<Transition>)
ZT_READ_FIELD(List<Vec2>)
#undef ZT_READ_FIELD

Status fromJson(base::Arena& arena, std::string_view text, Model& out) {
  // The tree is only a step on the way: it lives in a scratch arena and may point into text.
  base::Arena scratch;
  Value* root = nullptr;
  // Repeated keys are let through because MemberReader reports them as DuplicateField, and strings
  // need no copy here because readString makes one in the caller's arena.
  ZT_TRY(base::json::parse(text, scratch, {.refuse_duplicates = false, .copy_strings = false}, root));
  ReadContext context{arena, ReadMode::Document};
  return readAny(context, *root, out);
}

}  // namespace zt::project
