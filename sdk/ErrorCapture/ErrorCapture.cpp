// Captured errors on the ELF loader: dl_iterate_phdr for the images, GNU build-id notes for their
// identity, glibc's backtrace for the caller's stack and dladdr for symbol names.
#include "ErrorCapture/ErrorCapture.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <link.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <typeinfo>

#include "Support/JsonRecord.h"
#include "Support/Text.h"

namespace beaconry {

namespace {

// Turns an error and the current call stack into an array holding one exception object. A builder
// takes the return addresses first, then exceptionList shortens the texts, fetches the loaded
// images and matches each address to an image and, where dladdr knows one, a symbol. The image
// list is process-wide state behind a mutex, reused while the loader's add and remove counts stay
// as they were when it was built. callerStack has to be called directly by a builder, since it
// finds the frames to drop from its own return address.
constexpr std::size_t maximumFrames = 100;

std::string hexAddress(std::uint64_t value) {
  // Room for "0x", the 16 hex digits of a full 64-bit value and the terminating NUL.
  char text[2 + 16 + 1];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

// Formats exactly 16 bytes whatever the id's length: a 20-byte id loses its last 4 bytes, and the
// two bytes AB CD give "ABCD0000-0000-0000-0000-000000000000".
std::string uuidText(const std::uint8_t* id, std::size_t length) {
  std::uint8_t bytes[16] = {};
  std::memcpy(bytes, id, std::min<std::size_t>(length, 16));  // a shorter id is padded with zeros
  std::string out;
  static constexpr char digits[] = "0123456789ABCDEF";
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

// The GNU build id in the image's note segments.
std::optional<std::string> buildId(const dl_phdr_info& info) {
  for (int i = 0; i < info.dlpi_phnum; ++i) {
    const auto& segment = info.dlpi_phdr[i];
    if (segment.p_type != PT_NOTE) continue;
    // p_vaddr is relative to the load address, so dlpi_addr is added to reach the notes as mapped
    // in memory; the file itself is not opened.
    const auto* at = reinterpret_cast<const std::uint8_t*>(info.dlpi_addr + segment.p_vaddr);
    // An image can have several note segments, so a segment without a build id only moves the
    // search on to the next one.
    if (auto id = BinaryImages::buildIdInNotes(at, segment.p_memsz, segment.p_align)) return id;
  }
  return std::nullopt;
}

struct ImageList {
  std::mutex mutex;
  // True only when the last rebuild also obtained the loader's counts; without them there is
  // nothing to compare, and the list is not reused.
  bool valid = false;
  unsigned long long adds = 0;
  unsigned long long subs = 0;
  std::vector<BinaryImage> images;
};

ImageList& imageList() {
  static ImageList list;
  return list;
}

// The link is read once, on first use. If it cannot be read the path is empty, and isInApp then
// answers false for every image.
const std::filesystem::path& executablePath() {
  static const std::filesystem::path path = [] {
    std::error_code error;
    auto target = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : target;
  }();
  return path;
}

bool isInApp(std::string_view path) {
  static const std::string executable = executablePath().string();
  // The trailing slash keeps sibling folders out: for /opt/app/bin/tool, /opt/app/bin/libx.so is
  // in the app but /opt/app/binary/liby.so is not.
  static const std::string folder = executablePath().parent_path().string() + "/";
  // With an empty executable path the folder would be "/" and match every absolute path, so this
  // test must come before the prefix test.
  if (executable.empty() || path.empty()) return false;
  return path == executable || path.starts_with(folder);
}

// Passed through dl_iterate_phdr to visitImage. A null `images` asks for the counts alone.
struct Walk {
  std::vector<BinaryImage>* images;
  unsigned long long adds = 0;
  unsigned long long subs = 0;
  bool counted = false;
};

// Returning 0 goes on to the next image and any other value ends the walk, so images that cannot
// be used return 0.
int visitImage(dl_phdr_info* info, std::size_t size, void* context) {
  auto* walk = static_cast<Walk*>(context);
  // The counts sit at the end of the structure and a loader may pass a shorter one. `size` tells
  // whether they are there before they are read.
  if (!walk->counted && size >= offsetof(dl_phdr_info, dlpi_subs) + sizeof info->dlpi_subs) {
    walk->adds = info->dlpi_adds;
    walk->subs = info->dlpi_subs;
    walk->counted = true;
  }
  if (walk->images == nullptr) return 1;  // only the counts were asked for
  const ElfW(Phdr)* header = nullptr;
  std::uint64_t codeEnd = 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const auto& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD) continue;
    // The segment mapped from file offset 0 contains the ELF header, so its address becomes the
    // image's base.
    if (segment.p_offset == 0 && header == nullptr) header = &segment;
    // Loadable segments are ordered by address, so the last executable one assigned here has the
    // highest end.
    if (segment.p_flags & PF_X) codeEnd = segment.p_vaddr + segment.p_memsz;
  }
  if (header == nullptr) return 0;
  auto uuid = buildId(*info);
  if (!uuid) return 0;
  std::string_view path = info->dlpi_name != nullptr ? info->dlpi_name : "";
  // The loader gives the main program an empty name, so the executable's own path stands in for
  // it.
  if (path.empty()) path = executablePath().native();
  BinaryImage image;
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, which keeps the whole name.
  image.name = std::string(path.substr(path.rfind('/') + 1));
  image.base = info->dlpi_addr + header->p_vaddr;
  // With the header at 0 and code at 0x1000 of length 0x5000, the size is 0x6000. The comparison
  // keeps the unsigned subtraction from wrapping when there is no executable segment.
  image.size = codeEnd > header->p_vaddr ? codeEnd - header->p_vaddr : 0;
  image.uuid = std::move(*uuid);
  image.inApp = isInApp(path);
  walk->images->push_back(std::move(image));
  return 0;
}

std::string demangled(const char* name) {
  int status = 0;
  // __cxa_demangle allocates its result with malloc, hence the free deleter. A name it cannot
  // demangle is returned as it was.
  std::unique_ptr<char, decltype(&std::free)> text(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                   &std::free);
  return status == 0 && text ? std::string(text.get()) : std::string(name);
}

bool isDottedOrCocoa(std::string_view domain) {
  return domain.starts_with("NSCocoa") || domain.find('.') != std::string_view::npos;
}

// The caller's return addresses without the two innermost: the builder and the operation that called it.
[[gnu::noinline]] std::vector<std::uintptr_t> callerStack() {
  // Normally three entries are dropped (this helper, the builder, the operation). The fourth spare
  // one leaves 100 frames even when a wrapper adds an entry.
  void* frames[maximumFrames + 4];
  const int count = ::backtrace(frames, static_cast<int>(std::size(frames)));
  // The walk may start inside a wrapper of backtrace (a sanitizer's, for one), so the builder's frame
  // is found by this helper's return address rather than assumed to be entry 1.
  const void* builder = __builtin_return_address(0);
  int first = 3;
  for (int i = 0; i < count; ++i) {
    if (frames[i] == builder) {
      // Skips the builder at i and the operation at i + 1. With the builder at entry 1 this gives
      // 3, the same as the fallback above.
      first = i + 2;
      break;
    }
  }
  std::vector<std::uintptr_t> out;
  for (int i = first; i < count; ++i) out.push_back(reinterpret_cast<std::uintptr_t>(frames[i]));
  if (out.size() > maximumFrames) out.resize(maximumFrames);
  return out;
}

BeaconryValue::Array exceptionList(std::string type, std::string value, bool handled,
                                   const std::vector<std::uintptr_t>& addresses) {
  BeaconryValue::Object exception;
  exception["type"] = std::string(graphemePrefix(type, 255));
  exception["mechanism"] = BeaconryValue::Object{{"type", "generic"}, {"handled", handled}};
  exception["value"] = std::string(graphemePrefix(value, 1'024));
  const auto images = BinaryImages::current();
  auto frames = ExceptionBuilder::frames(addresses, images, true);
  // With no addresses the "stacktrace" key is left out rather than written with an empty list.
  if (!frames.empty()) {
    exception["stacktrace"] = BeaconryValue::Object{{"type", "raw"}, {"frames", std::move(frames)}};
  }
  return {BeaconryValue(std::move(exception))};
}

}  // namespace

bool BinaryImage::contains(std::uint64_t address) const noexcept {
  // Subtracting after the first test avoids the overflow that base + size could cause. For base
  // 0x1000 and size 0x200, 0x11ff is inside and 0x1200 is not; an image of size 0 contains just
  // its base.
  return address >= base && address - base < std::max<std::uint64_t>(size, 1);
}

Json BinaryImage::toJson() const {
  Json json = Json::object();
  json["name"] = name;
  json["base"] = base;
  json["size"] = size;
  json["uuid"] = uuid;
  json["inApp"] = inApp;
  return json;
}

BinaryImage BinaryImage::fromJson(const Json& json) {
  const RecordReader reader(json, "BinaryImage");
  BinaryImage image;
  image.name = reader.string("name");
  const auto unsignedField = [&](std::string_view key) -> std::uint64_t {
    const auto& value = reader.value(key);
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    // A non-negative number may be held as a signed integer, so that form is accepted too;
    // negative and fractional numbers fail.
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return value.get<std::uint64_t>();
    reader.fail(DecodingError::typeMismatch, key, "an unsigned 64-bit integer");
  };
  image.base = unsignedField("base");
  image.size = unsignedField("size");
  image.uuid = reader.string("uuid");
  image.inApp = reader.boolean("inApp");
  return image;
}

std::optional<std::string> BinaryImages::buildIdInNotes(const std::uint8_t* notes, std::size_t size,
                                                        std::size_t alignment) {
  // Padding is counted from the note's start: a description starts, and the next note begins, at
  // the segment's alignment. Linkers that gather every note into one segment aligned to 8 still
  // put the build id where this finds it, after the 8-aligned property note.
  const std::size_t align = alignment == 8 ? 8 : 4;
  // Rounds up to a multiple of the alignment: with 4, 13 becomes 16 and 16 stays 16.
  const auto up = [align](std::size_t at) { return (at + align - 1) / align * align; };
  std::size_t offset = 0;
  // offset never exceeds size here, because the loop breaks when it would, so the subtraction
  // cannot wrap.
  while (size - offset >= sizeof(ElfW(Nhdr))) {
    ElfW(Nhdr) note;
    std::memcpy(&note, notes + offset, sizeof note);
    const std::size_t nameAt = offset + sizeof note;
    // Lengths are compared with the bytes remaining instead of being added first, so a huge length
    // in a damaged note cannot wrap past the check.
    if (note.n_namesz > size - nameAt) break;
    const std::size_t descAt = up(nameAt + note.n_namesz);
    if (descAt > size || note.n_descsz > size - descAt) break;
    // The name length of 4 counts the NUL after "GNU". For a note at offset 0 the name takes bytes
    // 12 to 15 and the id starts at 16, with either alignment.
    if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 && std::memcmp(notes + nameAt, "GNU", 4) == 0 &&
        note.n_descsz > 0) {
      return uuidText(notes + descAt, note.n_descsz);
    }
    offset = up(descAt + note.n_descsz);
    if (offset > size) break;
  }
  return std::nullopt;
}

std::vector<BinaryImage> BinaryImages::current() {
  auto& list = imageList();
  const std::lock_guard lock(list.mutex);
  // A first walk with no image vector stops at the first image, which makes the check for an
  // unchanged list cheap.
  Walk counts{nullptr};
  ::dl_iterate_phdr(visitImage, &counts);
  if (list.valid && counts.counted && counts.adds == list.adds && counts.subs == list.subs)
    return list.images;
  std::vector<BinaryImage> images;
  Walk walk{&images};
  ::dl_iterate_phdr(visitImage, &walk);
  list.images = std::move(images);
  // These counts come from the walk that collected the images, not from the earlier one, so a
  // library loaded between the two walks cannot leave a stale list marked as current.
  list.adds = walk.adds;
  list.subs = walk.subs;
  list.valid = walk.counted;
  return list.images;
}

CapturedError CapturedError::from(const std::error_code& error) {
  return {error.category().name(), error.value(), error.message(), "std::error_code"};
}

CapturedError CapturedError::from(const std::exception& error) {
  const std::string type = demangled(typeid(error).name());
  // Also catches classes derived from std::system_error, such as
  // std::filesystem::filesystem_error.
  if (const auto* system = dynamic_cast<const std::system_error*>(&error)) {
    return {system->code().category().name(), system->code().value(), system->what(), type};
  }
  return {type, 0, error.what(), type};
}

CapturedError CapturedError::from(std::string domain, std::int64_t code) {
  auto description = domain + " error " + std::to_string(code);
  return {domain, code, std::move(description), domain};
}

BeaconryValue::Array ExceptionBuilder::frames(std::span<const std::uintptr_t> addresses,
                                              std::span<const BinaryImage> images, bool symbolize) {
  BeaconryValue::Array out;
  const std::size_t count = std::min(addresses.size(), maximumFrames);
  out.reserve(count);
  // Runs from the last kept address down to 0. Of 120 addresses, entries 99 to 0 are emitted and
  // the 20 outermost are dropped.
  for (std::size_t i = count; i-- > 0;) {
    const std::uintptr_t address = addresses[i];
    BeaconryValue::Object frame;
    frame["instruction_addr"] = hexAddress(address);
    frame["platform"] = "native";
    const auto image = std::find_if(images.begin(), images.end(), [&](const BinaryImage& candidate) {
      return candidate.contains(address);
    });
    // An address in no known image still gets a frame, without the image keys and "in_app".
    if (image != images.end()) {
      frame["image_addr"] = hexAddress(image->base);
      frame["image_uuid"] = image->uuid;
      frame["image_name"] = std::string(graphemePrefix(image->name, 255));
      frame["in_app"] = image->inApp;
    }
    if (symbolize) {
      Dl_info info{};
      // dladdr can find the object yet no symbol, leaving dli_sname null, so both results are
      // tested. The name is stored as found, not demangled.
      if (::dladdr(reinterpret_cast<void*>(address), &info) != 0 && info.dli_sname != nullptr) {
        frame["function"] = std::string(graphemePrefix(info.dli_sname, 512));
      }
    }
    out.emplace_back(std::move(frame));
  }
  return out;
}

BeaconryValue::Array ExceptionBuilder::swiftError(const CapturedError& error, bool handled) {
  const auto addresses = callerStack();
  // A domain "com.example.net" with code 7 gives "com.example.net 7", while the category "generic"
  // of a std::error_code gives the type name "std::error_code".
  const std::string type =
      isDottedOrCocoa(error.domain) ? error.domain + " " + std::to_string(error.code) : error.typeName;
  return exceptionList(type, error.description, handled, addresses);
}

BeaconryValue::Array ExceptionBuilder::failure(std::string_view operation, const CapturedError& error,
                                               bool handled) {
  // Taken here, not in exceptionList, so that the builder is the direct caller that callerStack
  // looks for.
  const auto addresses = callerStack();
  static const Pattern operationName("[a-z0-9_.-]{1,64}");
  // An operation name the pattern does not match is reported as "other failed".
  const std::string name = operationName.matches(operation) ? std::string(operation) : "other";
  return exceptionList(error.domain + " " + std::to_string(error.code), name + " failed", handled, addresses);
}

}  // namespace beaconry
