// Loaded images of the test process itself, frame objects, and the exception objects of captured
// errors and failed operations.
#include "ErrorCapture/ErrorCapture.h"

#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "Support/JsonRecord.h"
#include "support/TestSupport.h"

// Exported from the executable, so the dynamic linker can name it.
extern "C" [[gnu::noinline]] int beaconryCaptureProbe(int x) { return x * 3 + 1; }

// An SDK operation that captures a failure, and the application code that calls it. The work after
// each call keeps the compiler from turning it into a jump, so both frames stay on the stack. The list
// comes back through a pointer: a C function cannot return a C++ type.
extern "C" [[gnu::noinline]] void beaconryCaptureCaller(volatile int* sink,
                                                        beaconry::BeaconryValue::Array* list) {
  *list = beaconry::ExceptionBuilder::failure("export.gif", beaconry::CapturedError::from("x.y", 1), true);
  *sink = 2;
}
extern "C" [[gnu::noinline]] void beaconryCaptureApplication(volatile int* sink,
                                                             beaconry::BeaconryValue::Array* list) {
  beaconryCaptureCaller(sink, list);
  *sink = 3;
}

namespace beaconry {
namespace {

// Reads exception objects: a view into a value, assuming the shape the test expects.
struct View {
  // Not owned: the viewed value must outlive the view and whatever is reached through it.
  const BeaconryValue* value;
  // Steps down one member and returns a view of it, so lookups can be chained. A missing key
  // throws with its name, which makes the failing test say what was absent. A value that is not an
  // object must not get here, because the pointer is dereferenced unchecked.
  View at(std::string_view key) const {
    const auto& members = *value->get<BeaconryValue::Object>();
    const auto found = members.find(key);
    if (found == members.end()) throw std::out_of_range(std::string(key));
    return {&found->second};
  }
  // Only marks in a chain that an object is expected; it checks nothing and returns the same view.
  View object() const { return *this; }
  bool contains(std::string_view key) const { return value->get<BeaconryValue::Object>()->contains(key); }
  std::size_t size() const { return value->get<BeaconryValue::Object>()->size(); }
  std::string string() const { return *value->get<std::string>(); }
  bool boolean() const { return *value->get<bool>(); }
  // Returns a reference into the viewed value, unlike the text and flag readers, which copy.
  const BeaconryValue::Array& array() const { return *value->get<BeaconryValue::Array>(); }
};
View view(const BeaconryValue& value) { return {&value}; }

// Gives the first image of that name, or null. The pointer leads into the caller's list and is
// good only while that list lives unchanged.
const BinaryImage* findImage(const std::vector<BinaryImage>& images, std::string_view name) {
  for (const auto& image : images) {
    if (image.name == name) return &image;
  }
  return nullptr;
}

// The build id as `readelf -n` prints it, in the exception object's form.
std::string readelfUuid(const std::string& path) {
  // The deleter closes the stream with pclose, as popen requires, on every way out. It is not
  // called for a null stream, so the check below can simply return.
  std::unique_ptr<FILE, decltype(&pclose)> pipe(
      ::popen(("readelf -n '" + path + "' 2>/dev/null").c_str(), "r"), &pclose);
  if (!pipe) return {};
  char line[512];
  std::string hex;
  while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
    const std::string_view text(line);
    const auto at = text.find("Build ID: ");
    if (at != std::string_view::npos)
      hex = std::string(text.substr(at + 10, text.find_first_of("\r\n") - at - 10));
  }
  // An id of 20 bytes prints as 40 digits and is cut to the first 32, that is 16 bytes. A shorter
  // one is filled up with zeros, so the loop below can index 32 digits without a check.
  hex.resize(32, '0');
  std::string out;
  for (int i = 0; i < 32; ++i) {
    // Dashes go in before digits 8, 12, 16 and 20, which gives the 8-4-4-4-12 grouping.
    if (i == 8 || i == 12 || i == 16 || i == 20) out += '-';
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF.
    out += static_cast<char>(std::toupper(static_cast<unsigned char>(hex[i])));
  }
  return out;
}

// A function of the C library that sanitizer runtimes do not intercept: their interceptors (fopen
// among them) are defined in the executable, and their addresses lie there.
std::uintptr_t libcFunction() { return reinterpret_cast<std::uintptr_t>(&::getpid); }

std::string libcPath() {
  Dl_info info{};
  ::dladdr(reinterpret_cast<void*>(libcFunction()), &info);
  // The structure starts zeroed, so if dladdr finds nothing the name is still null and the result
  // is an empty path.
  return info.dli_fname != nullptr ? info.dli_fname : "";
}

// One ELF note: header, name and description, each padded from the note's start to `align`.
std::vector<std::uint8_t> note(std::uint32_t type, std::string_view name,
                               const std::vector<std::uint8_t>& desc, std::size_t align) {
  // Rounds up to the next multiple of align: with 4, 36 stays 36 and 37 becomes 40.
  const auto up = [align](std::size_t at) { return (at + align - 1) / align * align; };
  // The header is three 32-bit words, 12 bytes. A four-byte name ends at 16, which is a multiple
  // of both 4 and 8.
  const std::size_t descAt = up(12 + name.size());
  // The total is rounded up too, so notes can be laid end to end and the next header still starts
  // aligned. Padding bytes are zero.
  std::vector<std::uint8_t> bytes(up(descAt + desc.size()), 0);
  // The header holds the sizes without padding; a reader has to apply the alignment itself to find
  // the description and the next note.
  const std::uint32_t header[3] = {static_cast<std::uint32_t>(name.size()),
                                   static_cast<std::uint32_t>(desc.size()), type};
  std::memcpy(bytes.data(), header, sizeof header);
  std::memcpy(bytes.data() + 12, name.data(), name.size());
  // An empty vector may hand out a null pointer, which memcpy must not be given even for zero
  // bytes.
  if (!desc.empty()) std::memcpy(bytes.data() + descAt, desc.data(), desc.size());
  return bytes;
}

TEST(BinaryImages, TheBuildIdIsFoundInNoteSegmentsOfEitherAlignment) {
  std::vector<std::uint8_t> id(20);
  // The id runs from a0 to b3, 20 bytes. The expected text stops at AF, because only the first 16
  // bytes are used.
  for (std::size_t i = 0; i < id.size(); ++i) id[i] = static_cast<std::uint8_t>(0xa0 + i);
  const std::string uuid = "A0A1A2A3-A4A5-A6A7-A8A9-AAABACADAEAF";
  // The length of 4 takes in the closing zero byte, which ELF note names count as part of their
  // size.
  const std::string_view gnu("GNU", 4);
  const auto buildIdNote = note(NT_GNU_BUILD_ID, gnu, id, 4);
  const auto abiTag = note(NT_GNU_ABI_TAG, gnu, std::vector<std::uint8_t>(16, 1), 4);
  // x86's property note: an 8-aligned description after a 4-byte name, so its layout differs from
  // the 4-aligned one only in where the description starts.
  const auto property = note(NT_GNU_PROPERTY_TYPE_0, gnu, std::vector<std::uint8_t>(16, 2), 8);
  const auto join = [](std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  // The property note is 16 + 16 = 32 bytes long, so the build id note starts at 32, a multiple of
  // 8. A walk in steps of 8 therefore reaches it.
  const auto mixed = join({property, buildIdNote, abiTag});
  struct Case {
    const char* what;
    std::vector<std::uint8_t> segment;
    std::size_t align;
    std::optional<std::string> expected;
  };
  // The first cut leaves 28 of the 36 bytes: the header still promises 20 bytes of description but
  // only 12 follow, and no partial id may be returned. The second leaves 8 bytes, fewer than the
  // 12 of a header. Both must end the walk without reading past the given size.
  const Case cases[] = {
      {"alone", buildIdNote, 4, uuid},
      {"after the ABI tag", join({abiTag, buildIdNote}), 4, uuid},
      {"after an 8-aligned property note, all in one segment", mixed, 8, uuid},
      {"a property note alone", property, 8, std::nullopt},
      {"cut inside its description", std::vector<std::uint8_t>(buildIdNote.begin(), buildIdNote.end() - 8), 4,
       std::nullopt},
      {"cut inside the header", std::vector<std::uint8_t>(buildIdNote.begin(), buildIdNote.begin() + 8), 4,
       std::nullopt},
      {"empty", {}, 4, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BinaryImages::buildIdInNotes(c.segment.data(), c.segment.size(), c.align), c.expected)
        << c.what;
  }
}

TEST(BinaryImages, ListTheProcessWithBuildIdsAndTheApplicationInApp) {
  const auto images = BinaryImages::current();
  // The link leads to the path of the running executable. Its file name is what the image list is
  // searched for, and the whole path is what readelf opens.
  const auto executable = std::filesystem::read_symlink("/proc/self/exe");
  const auto* self = findImage(images, executable.filename().string());
  ASSERT_NE(self, nullptr);
  EXPECT_TRUE(self->inApp);
  EXPECT_TRUE(self->contains(reinterpret_cast<std::uintptr_t>(&beaconryCaptureProbe)));
  EXPECT_EQ(self->uuid, readelfUuid(executable));

  const auto libc = libcPath();
  const auto* c = findImage(images, std::filesystem::path(libc).filename().string());
  ASSERT_NE(c, nullptr);
  EXPECT_FALSE(c->inApp);
  EXPECT_TRUE(c->contains(libcFunction()));
  EXPECT_EQ(c->uuid, readelfUuid(libc));

  // The same list again comes from the cache; a library opened meanwhile appears in the next one.
  EXPECT_EQ(BinaryImages::current(), images);
  // The handle stays open until the frames are built, since naming a function by its address needs
  // its library loaded. RTLD_LOCAL keeps the library's symbols out of the global scope, so the
  // function is looked up through the handle.
  void* handle = ::dlopen("libexpat.so.1", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << ::dlerror();
  void* function = ::dlsym(handle, "XML_ExpatVersion");
  ASSERT_NE(function, nullptr);
  // Must be taken after the dlopen: a cached list returned here would not hold the new library.
  const auto after = BinaryImages::current();
  const auto* opened = findImage(after, "libexpat.so.1");
  ASSERT_NE(opened, nullptr);
  EXPECT_TRUE(opened->contains(reinterpret_cast<std::uintptr_t>(function)));
  const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(function);
  const auto openedFrames = ExceptionBuilder::frames(std::span(&address, 1), after, true);
  const auto frame = view(openedFrames.at(0));
  EXPECT_EQ(frame.at("function").string(), "XML_ExpatVersion");
  EXPECT_EQ(frame.at("image_name").string(), "libexpat.so.1");
  ::dlclose(handle);
}

TEST(ExceptionBuilder, FramesRunOutermostFirstAndTakeTheFirstContainingImage) {
  // The first two images overlap: the first covers 0x1000 up to 0x1100, the second 0x1080 up to
  // 0x1180, with the ends excluded. The order of the list decides who gets an address in both.
  const std::vector<BinaryImage> images = {
      {"first", 0x1000, 0x100, "11111111-1111-1111-1111-111111111111", true},
      {"second", 0x1080, 0x100, "22222222-2222-2222-2222-222222222222", false},
      {"empty", 0x5000, 0, "33333333-3333-3333-3333-333333333333", false},
      {std::string(300, 'n'), 0x9000, 0x10, "44444444-4444-4444-4444-444444444444", false},
  };
  std::vector<std::uintptr_t> addresses(150);
  // The filler addresses lie outside all four images and count upwards, so any frame can be traced
  // back to its index: 0x100063 is index 99.
  for (std::size_t i = 0; i < addresses.size(); ++i) addresses[i] = 0x100000 + i;
  addresses[0] = 0x1090;  // in both: the earlier wins
  addresses[1] = 0x1180;  // base + size of the second: outside
  addresses[2] = 0x5000;  // a size-0 image holds its base
  addresses[3] = 0x5001;
  addresses[4] = 0x9000;

  const auto frames = ExceptionBuilder::frames(addresses, images, false);
  // Of the 150 addresses the first 100, the innermost, are kept. The outer 50 are dropped.
  ASSERT_EQ(frames.size(), 100u);
  EXPECT_EQ(view(frames.front()).at("instruction_addr").string(), "0x100063");  // the 100th
  // The input runs innermost first and the output outermost first, so input i stands at 99 - i.
  const auto innermost = [&](std::size_t i) { return view(frames[99 - i]); };
  EXPECT_EQ(innermost(0).at("instruction_addr").string(), "0x1090");
  EXPECT_EQ(innermost(0).at("image_name").string(), "first");
  EXPECT_EQ(innermost(0).at("image_addr").string(), "0x1000");
  EXPECT_EQ(innermost(0).at("image_uuid").string(), "11111111-1111-1111-1111-111111111111");
  EXPECT_TRUE(innermost(0).at("in_app").boolean());
  EXPECT_EQ(innermost(0).at("platform").string(), "native");
  // An address in no image still gives a frame, just without any image member.
  EXPECT_EQ(innermost(1).size(), 2u);  // instruction_addr and platform only
  EXPECT_EQ(innermost(2).at("image_name").string(), "empty");
  EXPECT_EQ(innermost(3).size(), 2u);
  // The name is cut to 255 characters in the frame only; the image in the list keeps its 300, as
  // checked below.
  EXPECT_EQ(innermost(4).at("image_name").string(), std::string(255, 'n'));
  EXPECT_FALSE(innermost(4).contains("function"));
  EXPECT_EQ(images[3].name.size(), 300u);
  EXPECT_TRUE(ExceptionBuilder::frames({}, images, true).empty());

  // One byte past the start, so the function has to be found from an address inside it rather than
  // from an exact match with its symbol.
  const std::uintptr_t probe = reinterpret_cast<std::uintptr_t>(&beaconryCaptureProbe) + 1;
  const auto named = ExceptionBuilder::frames(std::span(&probe, 1), BinaryImages::current(), true);
  EXPECT_EQ(view(named.at(0)).at("function").string(), "beaconryCaptureProbe");
  EXPECT_TRUE(view(named.at(0)).at("in_app").boolean());

  const auto json = images[3].toJson();
  EXPECT_EQ(BinaryImage::fromJson(json), images[3]);
  // The largest 64-bit value has to come back exactly. Read as a signed number it would not fit,
  // and as a double it would round up to 2^64.
  EXPECT_EQ(BinaryImage::fromJson(
                parseJson(R"({"name":"a","base":18446744073709551615,"size":0,"uuid":"u","inApp":false})"))
                .base,
            18446744073709551615ull);
  // A negative base is refused as the wrong type. Converted without a check, -1 would turn into
  // the very number accepted above.
  EXPECT_EQ(test::thrownCode([] {
              BinaryImage::fromJson(parseJson(R"({"name":"a","base":-1,"size":0,"uuid":"u","inApp":false})"));
            }),
            DecodingError::typeMismatch);
}

TEST(ExceptionBuilder, TheCallersStackStartsAboveTheOperationThatCaptured) {
  volatile int sink = 0;
  // The builder and the SDK operation that called it are dropped: the innermost frame is the
  // application code that called the operation.
  BeaconryValue::Array list;
  beaconryCaptureApplication(&sink, &list);
  // Refers into list, which is declared in this test and so outlives the reference.
  const auto& frames = view(list.at(0)).at("stacktrace").at("frames").array();
  ASSERT_FALSE(frames.empty());
  // Frames run outermost first, so the last is the innermost one left after the two dropped
  // functions.
  EXPECT_EQ(view(frames.back()).at("function").string(), "beaconryCaptureApplication");
}

// An exception that carries no error code, for the case where the type has to come from the C++
// class. The unnamed namespace is part of the name expected below.
struct ExportFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The lists are built while the table is initialized, each with a stack of its own, and only read
// in the loop.
TEST(ExceptionBuilder, ErrorAndFailureTypesValuesAndMechanism) {
  struct Case {
    const char* name;
    BeaconryValue::Array list;
    std::string type;
    std::string value;
  };
  const auto dotted = CapturedError::from("com.example.x", 3);
  const auto cocoa = CapturedError::from("NSCocoaErrorDomain", 4);
  const auto generic = CapturedError::from(std::make_error_code(std::errc::no_such_file_or_directory));
  const auto system =
      CapturedError::from(std::system_error(std::make_error_code(std::errc::io_error), "writing"));
  // Longer than the 1,024 characters an exception's value keeps, so the last row shows the cut.
  const auto plain = CapturedError::from(ExportFailure(std::string(2'000, 'd')));
  // For a failed operation the value repeats the operation's name only if it looks like a plain
  // token. Capitals, a blank or 65 characters turn it into "other", so free text does not get into
  // the report. The type still tells the error's domain and code, whatever the name was.
  const Case cases[] = {
      {"failure with a token", ExceptionBuilder::failure("export.gif", dotted, true), "com.example.x 3",
       "export.gif failed"},
      {"failure with capitals", ExceptionBuilder::failure("Export.gif", dotted, true), "com.example.x 3",
       "other failed"},
      {"failure with a blank", ExceptionBuilder::failure("export gif", dotted, true), "com.example.x 3",
       "other failed"},
      {"failure of 65 characters", ExceptionBuilder::failure(std::string(65, 'a'), cocoa, true),
       "NSCocoaErrorDomain 4", "other failed"},
      {"dotted domain", ExceptionBuilder::swiftError(dotted, false), "com.example.x 3",
       "com.example.x error 3"},
      {"cocoa domain", ExceptionBuilder::swiftError(cocoa, false), "NSCocoaErrorDomain 4",
       "NSCocoaErrorDomain error 4"},
      {"generic category", ExceptionBuilder::swiftError(generic, false), "std::error_code",
       std::make_error_code(std::errc::no_such_file_or_directory).message()},
      {"system error", ExceptionBuilder::swiftError(system, false), "std::system_error", system.description},
      {"other exception", ExceptionBuilder::swiftError(plain, true),
       "beaconry::(anonymous namespace)::ExportFailure", std::string(1'024, 'd')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.list.size(), 1u);
    const auto exception = view(c.list[0]);
    EXPECT_EQ(exception.at("type").string(), c.type);
    EXPECT_EQ(exception.at("value").string(), c.value);
    EXPECT_EQ(exception.at("mechanism").object().at("type").string(), "generic");
    const auto frames = exception.at("stacktrace").object().at("frames").array();
    EXPECT_FALSE(frames.empty());
    EXPECT_EQ(exception.at("stacktrace").object().at("type").string(), "raw");
  }
  // These two lines pick rows by position: row 0 was built with true and row 4 with false. Rows
  // added or moved above row 4 need the indexes changed.
  EXPECT_TRUE(view(cases[0].list[0]).at("mechanism").object().at("handled").boolean());
  EXPECT_FALSE(view(cases[4].list[0]).at("mechanism").object().at("handled").boolean());
  // A system_error is typed by its class, yet its domain and code come from the error code it
  // carries, here the generic category and the I/O error.
  EXPECT_EQ(system.domain, "generic");
  EXPECT_EQ(system.code, static_cast<int>(std::errc::io_error));
}

}  // namespace
}  // namespace beaconry
