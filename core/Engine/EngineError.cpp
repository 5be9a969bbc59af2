// Flicks conversions and EngineError: kinds, record reading and descriptions.
#include "Engine/EngineError.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace zoetra {

// The limits are tested on the rounded product, the same value that is cast at the end. A product
// of 2.5 gives 3 and -2.5 gives -3; an infinite one saturates at the end of its sign.
int64_t Flicks::from(double seconds) {
  const double product = std::round(seconds * static_cast<double>(perSecond));
  // NaN must be caught first: it fails both comparisons below and would reach the cast, which is
  // undefined for it.
  if (std::isnan(product)) return 0;
  // 2^63 is exactly representable; every double below it (and at or above -2^63) converts safely.
  constexpr double kLimit = 9223372036854775808.0;
  // The tests differ because 2^63 itself doesn't fit in int64_t, while -2^63 is its minimum and
  // may go on to the cast.
  if (product >= kLimit) return std::numeric_limits<int64_t>::max();
  if (product < -kLimit) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(product);
}

double Flicks::seconds(int64_t flicks) {
  // Counts beyond 2^53 can lose their lowest bits as a double, so from(seconds(x)) need not give
  // back x there.
  return static_cast<double>(flicks) / static_cast<double>(perSecond);
}

namespace {

// A fixed-size text field of the engine's record: up to the first NUL or the field's end.
QString fieldText(const char* field, size_t capacity) {
  // The search is bounded by capacity, so a field filled to its last byte without a NUL isn't read
  // past its end.
  const void* nul = std::memchr(field, '\0', capacity);
  const size_t length = nul ? static_cast<size_t>(static_cast<const char*>(nul) - field) : capacity;
  return QString::fromUtf8(field, static_cast<qsizetype>(length));
}

}  // namespace

// Values are listed rather than cast, so a number outside the enum never becomes a Kind. A new
// kind needs a case here, in kindName and in kindSentence.
std::optional<EngineError::Kind> EngineError::kindFromRaw(int32_t raw) {
  switch (raw) {
    case ZT_INVALID:
      return Kind::invalid;
    case ZT_NO_MEMORY:
      return Kind::noMemory;
    case ZT_IO:
      return Kind::io;
    case ZT_CANCELLED:
      return Kind::cancelled;
    case ZT_UNSUPPORTED:
      return Kind::unsupported;
    case ZT_SCHEMA_FUTURE:
      return Kind::schemaFuture;
    case -1:
      return Kind::unknown;
    default:
      return std::nullopt;
  }
}

EngineError::Kind EngineError::kindFromCode(int32_t code) {
  return kindFromRaw(code).value_or(Kind::unknown);
}

const char* EngineError::kindName(Kind kind) {
  switch (kind) {
    case Kind::invalid:
      return "invalid";
    case Kind::noMemory:
      return "noMemory";
    case Kind::io:
      return "io";
    case Kind::cancelled:
      return "cancelled";
    case Kind::unsupported:
      return "unsupported";
    case Kind::schemaFuture:
      return "schemaFuture";
    case Kind::unknown:
      break;
  }
  return "unknown";
}

QString EngineError::kindSentence(Kind kind) {
  switch (kind) {
    case Kind::invalid:
      return QStringLiteral("The request was not valid.");
    case Kind::noMemory:
      return QStringLiteral("There wasn't enough memory.");
    case Kind::io:
      return QStringLiteral("The file couldn't be written.");
    case Kind::cancelled:
      return QStringLiteral("Cancelled.");
    case Kind::unsupported:
      return QStringLiteral("That isn't supported.");
    case Kind::schemaFuture:
      return QStringLiteral("This project was saved by a newer version of Zoetra.");
    case Kind::unknown:
      break;
  }
  return QStringLiteral("Something went wrong in the engine.");
}

// The text is copied out of the record, so callers may pass a local one that dies as the exception
// unwinds.
EngineError::EngineError(int32_t code, const ZtError* record)
    : EngineError(kindFromCode(code), record ? fieldText(record->path, sizeof record->path) : QString(),
                  record ? fieldText(record->message, sizeof record->message) : QString()) {}

EngineError::EngineError(int32_t code, const QString& message)
    : EngineError(kindFromCode(code), QString(), message) {}

// The other constructors end here. what_ must stay the last member: members are initialised in
// declaration order, and description() reads kind_ and message_. Keeping the bytes lets what()
// return a pointer without converting anything.
EngineError::EngineError(Kind kind, const QString& path, const QString& message)
    : kind_(kind), path_(path), message_(message), what_(description().toUtf8()) {}

QString EngineError::description() const { return message_.isEmpty() ? kindSentence(kind_) : message_; }

}  // namespace zoetra
