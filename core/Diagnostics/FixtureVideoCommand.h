// The fixture-movie command line: its arguments, usage text and exit statuses.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <span>
#include <string_view>

#include "Media/FixtureVideoWriter.h"

namespace zoetra::FixtureVideoCommand {

struct Arguments {
  std::filesystem::path output;
  FixtureVideoWriter::Spec spec;
};

inline constexpr std::string_view usage =
    "usage: zoetra-fixture-video OUT [--size WxH] [--fps N] [--frames N] [--codec h264|hevc] "
    "[--rotation DEG] [--hdr]\n";

// The arguments after the program's name; nothing when they do not follow the usage. Values are
// only read here (any int); whether the spec can be written is for the writer to say.
std::optional<Arguments> parse(std::span<const std::string_view> arguments);

// Writes the movie the arguments ask for. Answers 0 on success, 2 after printing the usage to `err`
// for arguments that do not follow it, 1 after printing the writer's error to `err`.
int run(std::span<const std::string_view> arguments, std::ostream& err);

}  // namespace zoetra::FixtureVideoCommand
