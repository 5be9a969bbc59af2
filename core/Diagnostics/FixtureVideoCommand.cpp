// The fixture-movie command line.
#include "Diagnostics/FixtureVideoCommand.h"

#include <charconv>
#include <system_error>

namespace zoetra::FixtureVideoCommand {

namespace {

// The whole text as a decimal int: no sign but '-', no spaces, nothing left over.
std::optional<int> integer(std::string_view text) {
  int value = 0;
  // Parsing stops at the first character that is no digit, so "30fps" ends early and is refused by
  // the end check; a number too large for int is refused through the error code.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Splits at the first 'x', so "640x480x2" fails on the leftover in "480x2". Both numbers are read
// before either is stored, which leaves the spec untouched on failure.
bool readSize(std::string_view text, FixtureVideoWriter::Spec& spec) {
  const size_t cross = text.find('x');
  if (cross == std::string_view::npos) return false;
  const auto width = integer(text.substr(0, cross));
  const auto height = integer(text.substr(cross + 1));
  if (!width || !height) return false;
  spec.width = *width;
  spec.height = *height;
  return true;
}

bool readCodec(std::string_view text, FixtureVideoWriter::Spec& spec) {
  if (text == "h264") {
    spec.codec = FixtureVideoWriter::Codec::h264;
  } else if (text == "hevc") {
    spec.codec = FixtureVideoWriter::Codec::hevc;
  } else {
    return false;
  }
  return true;
}

// An unreadable value leaves the field as it was.
bool readInteger(std::string_view text, int& field) {
  const auto value = integer(text);
  if (value) field = *value;
  return value.has_value();
}

// One option that takes a value; false when the value is missing or unreadable.
bool readOption(std::string_view name, std::string_view value, FixtureVideoWriter::Spec& spec) {
  if (name == "--size") return readSize(value, spec);
  if (name == "--fps") return readInteger(value, spec.fps);
  if (name == "--frames") return readInteger(value, spec.frames);
  if (name == "--codec") return readCodec(value, spec);
  if (name == "--rotation") return readInteger(value, spec.rotation);
  // Unknown option names end here too, which makes parse() refuse the whole command line.
  return false;
}

}  // namespace

std::optional<Arguments> parse(std::span<const std::string_view> arguments) {
  Arguments parsed;
  bool haveOutput = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // Tested ahead of the general "--" branch because it takes no value; there it would swallow
    // the next argument.
    if (argument == "--hdr") {
      parsed.spec.hdrTagged = true;
    } else if (argument.starts_with("--")) {
      // The bounds test has to come first, since it guards the read of the following argument.
      if (i + 1 == arguments.size() || !readOption(argument, arguments[i + 1], parsed.spec))
        return std::nullopt;
      // Steps over the value just read, so that "640x480" after "--size" is not taken for the
      // output path.
      ++i;
    } else if (!haveOutput && !argument.empty()) {
      parsed.output = std::filesystem::path(argument);
      haveOutput = true;
    } else {
      // A second plain argument, or an empty one, is refused rather than replacing the output.
      return std::nullopt;
    }
  }
  if (!haveOutput) return std::nullopt;
  return parsed;
}

int run(std::span<const std::string_view> arguments, std::ostream& err) {
  const auto parsed = parse(arguments);
  if (!parsed) {
    err << usage;
    return 2;
  }
  // Only std::system_error becomes status 1; other exceptions go on to the caller.
  try {
    FixtureVideoWriter::write(parsed->spec, parsed->output);
  } catch (const std::system_error& error) {
    err << "zoetra-fixture-video: " << error.what() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace zoetra::FixtureVideoCommand
