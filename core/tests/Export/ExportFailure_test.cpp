// Tests of export failure sentences and codes, and of the domain and code a failure note carries.
#include "Export/ExportFailure.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

#include "App/Document/ProjectPackage.h"
#include "Base/DefaultsStore.h"
#include "Base/FileError.h"
#include "Base/PlatformError.h"
#include "Base/ZoetraPaths.h"
#include "Capture/CaptureError.h"
#include "Engine/EngineError.h"
#include "Engine/ProjectSnapshot.h"
#include "Export/TaskCancelled.h"
#include "Integration/ZoetraEventSink.h"
#include "Media/FFmpegError.h"
#include "Media/MediaAssetError.h"
#include "Media/VideoExportReader.h"
#include "Media/VideoStreamDecoder.h"
#include "Render/RenderDevice.h"

namespace zoetra {
namespace {

// A category with any name, standing in for foreign domains.
class NamedCategory final : public std::error_category {
 public:
  // Takes a pointer and copies nothing, so the name must outlive the category; the objects below
  // pass string literals.
  explicit NamedCategory(const char* name) : name_(name) {}
  const char* name() const noexcept override { return name_; }
  // Puts both the name and the number in the text, so an expected sentence such as "a.b.c says -5"
  // shows that the category's own message came through unchanged.
  std::string message(int code) const override {
    return std::string(name_) + " says " + std::to_string(code);
  }

 private:
  const char* name_;
};

// An error_code keeps only a reference to its category, and categories are equal only when they
// are the same object. These therefore live at namespace scope, beyond every error made from them.
const NamedCategory dotted("a.b.c");
// Has no text between its dots, so there is no last part to build a code from; the table expects
// the word "error" in its place, as in error_3.
const NamedCategory dots("...");
const NamedCategory empty("");

// Stores the exception under its static type E. Pass the concrete type, since an object passed as
// its base class would lose what tells it apart when it is rethrown.
template <typename E>
std::exception_ptr error(E e) {
  return std::make_exception_ptr(e);
}

// Carries a code and no text of its own, so the sentence has to come from the code or its
// category.
std::exception_ptr systemError(int code, const std::error_category& category) {
  return error(std::system_error(code, category));
}

TEST(ExportFailureTest, SentencesAndCodes) {
  struct Case {
    const char* name;
    // Holds the error without throwing it. Two rows have no std::exception to ask for a text: a
    // thrown int and a null pointer, and both expect the general sentence with internal_0.
    std::exception_ptr error;
    QString sentence;
    // For a foreign domain this is the last dotted part, an underscore and the number: "a.b.c"
    // with -5 gives c_-5. A full disk gives disk_full whichever of the listed domains reports it.
    QString code;
  };
  // Asked of the C library rather than spelt out, because the wording differs between platforms.
  // The number in posix_13 is fixed in the table, so that row needs a platform where EACCES is 13.
  const QString permissionDenied = QString::fromUtf8(std::strerror(EACCES));
  const Case cases[] = {
      {"engine, no message", error(EngineError(EngineError::Kind::noMemory, "", "")),
       "There wasn't enough memory.", "engine_noMemory"},
      {"engine io with a message", error(EngineError(EngineError::Kind::io, "a.gif", "Out of luck.")),
       "Out of luck.", "engine_io"},
      {"engine schema", error(EngineError(EngineError::Kind::schemaFuture, "", "")),
       "This project was saved by a newer version of Zoetra.", "engine_schemaFuture"},
      {"engine unknown", error(EngineError(EngineError::Kind::unknown, "", "")),
       "Something went wrong in the engine.", "engine_unknown"},
      {"pipeline", error(RenderDevice::Failure::pipeline("readback")),
       "The compositor could not start (readback).", "render_device"},
      {"no library", error(RenderDevice::Failure::noLibrary()),
       "The compositor shaders are missing from the app bundle.", "render_device"},
      {"ENOSPC posix", systemError(ENOSPC, std::generic_category()), "The disk is full.", "disk_full"},
      {"ENOSPC system", systemError(ENOSPC, std::system_category()), "The disk is full.", "disk_full"},
      {"EDQUOT posix", systemError(EDQUOT, std::generic_category()), "The disk is full.", "disk_full"},
      {"ENOSPC ffmpeg", systemError(-ENOSPC, ffmpegCategory()), "The disk is full.", "disk_full"},
      {"file 640", error(std::system_error(FileError::diskFull, "/x/y.mov")), "The disk is full.",
       "disk_full"},
      {"EACCES", systemError(EACCES, std::generic_category()), permissionDenied, "posix_13"},
      {"other ffmpeg", systemError(-EINVAL, ffmpegCategory()), "Invalid argument", "ffmpeg_-22"},
      {"file 259", error(std::system_error(FileError::unreadable)),
       "The file couldn't be opened because it isn't in the correct format.", "file_259"},
      {"dotted domain", systemError(-5, dotted), "a.b.c says -5", "c_-5"},
      {"only dots", systemError(3, dots), "... says 3", "error_3"},
      {"empty domain", systemError(7, empty), " says 7", "error_7"},
      {"disk full code elsewhere", systemError(640, dotted), "a.b.c says 640", "c_640"},
      {"plain exception", error(std::runtime_error("Boom.")), "Boom.", "internal_0"},
      {"media", error(MediaAssetError(MediaAssetError::Failure::noVideo)), "This file has no video track.",
       "media_2"},
      {"video reader", error(VideoExportReader::Failure::cannotRead("no video track")), "no video track",
       "Failure_0"},
      {"cancelled task", error(TaskCancelled()), "Cancelled.", "cancelled_0"},
      {"no exception type", error(42), "The operation couldn't be completed.", "internal_0"},
      {"null", nullptr, "The operation couldn't be completed.", "internal_0"},
  };
  for (const Case& c : cases) {
    // An exception_ptr can be examined again and again, so both functions get the same object and
    // must not rely on consuming it.
    EXPECT_EQ(ExportFailure::describe(c.error), c.sentence) << c.name;
    // A number counts only together with its category: FileError::diskFull gives disk_full, while
    // 640 in the dotted category stays c_640. FFmpeg numbers are negated errno values, so -ENOSPC
    // is a full disk there too.
    EXPECT_EQ(ExportFailure::failureCode(c.error), c.code) << c.name;
  }
}

// Every error type of the library tells one sentence and one domain and code, the same through
// userText, PlatformError::of and the usage sink.
TEST(ErrorTextTest, EveryErrorTypeHasOneSentenceAndOneDomain) {
  struct Case {
    const char* name;
    std::exception_ptr error;
    QString sentence;
    // Keeps the real domain and number, where failureCode folds them together: ENOSPC is expected
    // here as posix with ENOSPC, and from FFmpeg as ffmpeg with -ENOSPC, though both share the
    // sentence "The disk is full."
    PlatformError expected;
  };
  const QString permissionDenied = QString::fromUtf8(std::strerror(EACCES));
  const Case cases[] = {
      {"errno, generic", systemError(EACCES, std::generic_category()), permissionDenied, {"posix", EACCES}},
      {"errno, system",
       systemError(ENOENT, std::system_category()),
       QString::fromUtf8(std::strerror(ENOENT)),
       {"posix", ENOENT}},
      {"full disk", systemError(ENOSPC, std::generic_category()), "The disk is full.", {"posix", ENOSPC}},
      {"ffmpeg", systemError(-ENOSPC, ffmpegCategory()), "The disk is full.", {"ffmpeg", -ENOSPC}},
      {"file",
       error(std::system_error(FileError::cancelled)),
       QString::fromStdString(std::system_error(FileError::cancelled).what()),
       {"file", 3072}},
      {"document",
       error(DocumentError(std::error_code(ENOSPC, std::generic_category()), "“x” couldn't be written.")),
       "“x” couldn't be written.",
       {"posix", ENOSPC}},
      {"engine",
       error(EngineError(ZT_SCHEMA_FUTURE)),
       "This project was saved by a newer version of Zoetra.",
       {"engine", ZT_SCHEMA_FUTURE}},
      {"engine unknown",
       error(EngineError(EngineError::Kind::unknown, "", "")),
       "Something went wrong in the engine.",
       {"engine", -1}},
      {"engine message",
       error(EngineError(EngineError::Kind::invalid, "a.b", "No such clip.")),
       "No such clip.",
       {"engine", ZT_INVALID}},
      {"render",
       error(RenderDevice::Failure::noLibrary()),
       "The compositor shaders are missing from the app bundle.",
       {"RenderDevice.Failure", 2}},
      {"render pipeline",
       error(RenderDevice::Failure::pipeline("x")),
       "The compositor could not start (x).",
       {"RenderDevice.Failure", 0}},
      {"media",
       error(MediaAssetError(MediaAssetError::Failure::noVideo)),
       "This file has no video track.",
       {"media", 2}},
      {"media first case",
       error(MediaAssetError(MediaAssetError::Failure::unreadable)),
       MediaAssetError::description(MediaAssetError::Failure::unreadable),
       {"media", 0}},
      {"video reader",
       error(VideoExportReader::Failure::cannotRead("output rejected")),
       "output rejected",
       {"VideoExportReader.Failure", 0}},
      {"video decoder",
       error(VideoStreamDecoder::Unusable("no video track")),
       "no video track",
       {"VideoStreamDecoder.Unusable", 0}},
      {"snapshot",
       error(SnapshotDecodeError(SnapshotDecodeError::Kind::missingKey, "tracks[0].id", "missing")),
       QString::fromUtf8(
           SnapshotDecodeError(SnapshotDecodeError::Kind::missingKey, "tracks[0].id", "missing").what()),
       {"snapshot", 1}},
      {"path",
       error(ZoetraPaths::PathError("ZOETRA_DATA_ROOT", "relative")),
       "ZOETRA_DATA_ROOT must be an absolute path, not \"relative\"",
       {"paths", 0}},
      {"cancelled", error(TaskCancelled()), "Cancelled.", {"cancelled", 0}},
      {"capture",
       error(CaptureError::cameraBusy()),
       "The camera is being used by another app. Quit it, or choose another camera.",
       {"CaptureError", 3}},
      {"other", error(std::logic_error("x")), "x", {"internal", 0}},
      {"empty text", error(std::runtime_error("")), "The operation couldn't be completed.", {"internal", 0}},
      {"no exception type", error(42), "The operation couldn't be completed.", {"internal", 0}},
      {"null", nullptr, "The operation couldn't be completed.", {"internal", 0}},
  };
  for (const Case& c : cases) {
    // Names the row in each failure below, including the one from the fatal size check, which ends
    // the whole test and leaves later rows unchecked.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(userText(c.error), c.sentence);
    // Also run for the null row, which expects the internal domain with code 0, the same as an
    // exception of no known type.
    EXPECT_EQ(PlatformError::of(c.error), c.expected);
    // A new sink for each row, so its list holds that row's failure alone and the size can be
    // compared with 1.
    ZoetraEventSink sink(Environment{}, std::make_shared<DefaultsStore>(QString()));
    // Null is a valid input to userText and PlatformError::of above, but there is no failure to
    // note, so the sink is left out for that row.
    if (c.error) {
      sink.noteFailure("op", c.error);
      // Fatal, because the next two lines index the first entry and must not run on an empty list.
      ASSERT_EQ(sink.failures().size(), 1u);
      // The domain and the code are compared with the same expected value as PlatformError::of, so
      // a change to the mapping in one place only shows up here.
      EXPECT_EQ(sink.failures()[0].domain, c.expected.domain);
      EXPECT_EQ(sink.failures()[0].code, c.expected.code);
    }
  }
}

}  // namespace
}  // namespace zoetra
