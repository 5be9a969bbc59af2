// The JSON tree builder.
// A value stack instead of recursion: each container's members are gathered on the stack and
// moved into one arena span when it closes.
#include "base/json_parse.h"

#include <algorithm>

#include "base/growable.h"
#include "base/json_scan.h"
#include "base/number_text.h"

namespace zt::base::json {

namespace {

struct Frame {
  bool object;
  size_t first;  // index of its first member on the value stack
  Str key;       // the key it stands under in its parent object
};

Value numberValue(std::string_view text) {
  Value v;
  v.text = text;
  v.kind = Kind::NumberText;
  if (text.find_first_of(".eE") == std::string_view::npos) {
    if (auto i = numtext::readInt64(text)) {
      v.kind = Kind::Integer;
      v.integer = *i;
    }
  } else if (auto d = numtext::readFloat64(text)) {
    v.kind = Kind::Float;
    v.number = *d;
  }
  return v;
}

// Pairwise for small objects; large ones sort their keys so that hostile input with many keys
// stays O(n log n).
Status checkDuplicates(const Member* members, size_t n) {
  if (n <= 16) {
    for (size_t i = 1; i < n; ++i)
      for (size_t j = 0; j < i; ++j)
        if (members[i].key == members[j].key) return Err::DuplicateField;
    return {};
  }
  Growable<std::string_view> keys;
  if (!keys.reserve(n)) return Err::OutOfMemory;
  for (size_t i = 0; i < n; ++i) (void)keys.push(members[i].key.view());
  std::sort(keys.data(), keys.data() + n);
  for (size_t i = 1; i < n; ++i)
    if (keys[i] == keys[i - 1]) return Err::DuplicateField;
  return {};
}

Status closeContainer(Arena& arena, const ParseOptions& options, const Frame& frame, Growable<Member>& stack,
                      Value& out) {
  size_t n = stack.size() - frame.first;
  Member* members = stack.data() + frame.first;
  if (frame.object) {
    if (options.refuse_duplicates) ZT_TRY(checkDuplicates(members, n));
    Member* span = arena.allocArray<Member>(n);
    if (span == nullptr) return Err::OutOfMemory;
    std::copy(members, members + n, span);
    out.kind = Kind::Object;
    out.members = {span, n};
  } else {
    Value* span = arena.allocArray<Value>(n);
    if (span == nullptr) return Err::OutOfMemory;
    for (size_t i = 0; i < n; ++i) span[i] = members[i].value;
    out.kind = Kind::Array;
    out.elements = {span, n};
  }
  stack.shrinkTo(frame.first);
  return {};
}

}  // namespace

Status parse(std::string_view text, Arena& arena, const ParseOptions& options, Value*& root) {
  root = nullptr;
  Scanner scanner(text, arena, options.copy_strings);
  Growable<Frame> frames;
  Growable<Member> stack;
  Str key;
  for (;;) {
    Token token;
    ZT_TRY(scanner.next(token));
    Value value;
    switch (token) {
      case Token::Key:
        key = scanner.value();
        continue;
      case Token::ObjectBegin:
      case Token::ArrayBegin:
        if (!frames.push(Frame{token == Token::ObjectBegin, stack.size(), key})) return Err::OutOfMemory;
        key = Str();
        continue;
      case Token::ObjectEnd:
      case Token::ArrayEnd: {
        Frame frame = frames.back();
        frames.shrinkTo(frames.size() - 1);
        ZT_TRY(closeContainer(arena, options, frame, stack, value));
        key = frame.key;
        break;
      }
      case Token::String:
        value.kind = Kind::String;
        value.text = scanner.value();
        break;
      case Token::Number:
        value = numberValue(scanner.value());
        break;
      case Token::True:
      case Token::False:
        value.kind = Kind::Bool;
        value.boolean = token == Token::True;
        break;
      case Token::Null:
        break;
      case Token::End:
        return Err::UnexpectedEndOfInput;  // unreachable: the scanner ends only after a value
    }
    if (frames.empty()) {
      ZT_TRY(scanner.next(token));  // only whitespace may follow; the scanner refuses the rest
      root = arena.allocArray<Value>(1);
      if (root == nullptr) return Err::OutOfMemory;
      *root = value;
      return {};
    }
    if (!stack.push(Member{key, value})) return Err::OutOfMemory;
    key = Str();
  }
}

}  // namespace zt::base::json
