// The time unit Flicks and EngineError, the one error type of every engine call the application makes.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <exception>
#include <optional>

#include "Base/PlatformError.h"
#include "zoetra_engine.h"

namespace zoetra {

// Every time value of the system (project file, edits, engine interface, user interface) is a
// signed 64-bit count of flicks.
namespace Flicks {

inline constexpr int64_t perSecond = ZT_FLICKS_PER_SECOND;

// seconds x perSecond, rounded to the nearest flick with halves away from zero. Values whose product
// does not fit in 64 bits saturate at the nearest end of the range; NaN gives 0.
int64_t from(double seconds);

double seconds(int64_t flicks);

}  // namespace Flicks

// Thrown by every bridge call the engine refuses. Carries the kind derived from the engine's result
// code and, where the engine filled its error record, the dotted field path and the message.
// Immutable once made; safe to copy and to hand between threads.
class EngineError : public std::exception, public ReportableError {
 public:
  enum class Kind : int32_t {
    invalid = ZT_INVALID,
    noMemory = ZT_NO_MEMORY,
    io = ZT_IO,
    cancelled = ZT_CANCELLED,
    unsupported = ZT_UNSUPPORTED,
    schemaFuture = ZT_SCHEMA_FUTURE,
    unknown = -1,
  };

  // The kind whose raw value is `raw` (1 ... 6 and -1); nothing for every other value, 0 included.
  static std::optional<Kind> kindFromRaw(int32_t raw);
  // The kind a result code stands for; `unknown` for 0 and every code outside the table.
  static Kind kindFromCode(int32_t code);
  // The kind's declared name ("invalid", "noMemory", ...), for failure codes and logs.
  static const char* kindName(Kind kind);
  // The fixed sentence shown for a kind when the engine gave no message.
  static QString kindSentence(Kind kind);

  // From a result code and the engine's error record (may be null: then path and message are empty).
  // Path and message are read as UTF-8 up to the first NUL or the field's end; ill-formed sequences
  // become U+FFFD.
  EngineError(int32_t code, const ZtError* record);
  // From a result code alone: empty path and message.
  explicit EngineError(int32_t code) : EngineError(code, nullptr) {}
  EngineError(int32_t code, const QString& message);
  EngineError(Kind kind, const QString& path, const QString& message);

  Kind kind() const { return kind_; }
  const QString& path() const { return path_; }
  const QString& message() const { return message_; }

  // The message when there is one, else the kind's sentence. The path never enters it.
  QString description() const;
  // description() as UTF-8.
  const char* what() const noexcept override { return what_.constData(); }
  QString userText() const override { return description(); }
  PlatformError platformError() const override {
    return {QStringLiteral("engine"), static_cast<int32_t>(kind_)};
  }

  friend bool operator==(const EngineError& a, const EngineError& b) {
    return a.kind_ == b.kind_ && a.path_ == b.path_ && a.message_ == b.message_;
  }

 private:
  Kind kind_;
  QString path_;
  QString message_;
  QByteArray what_;
};

// Throws EngineError(code) for a result other than ZT_OK; the calls that fill no error record.
inline void throwIfFailed(int32_t code) {
  if (code != ZT_OK) throw EngineError(code);
}

}  // namespace zoetra
