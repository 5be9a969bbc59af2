// zoetra-fixture-video: writes a synthetic movie whose frames carry their own frame numbers.
#include <iostream>
#include <string_view>
#include <vector>

#include "Diagnostics/FixtureVideoCommand.h"

extern "C" {
#include <libavutil/log.h>
}

int main(int argc, char** argv) {
  // The encoders report their settings and statistics at info level; a tool run wants only problems.
  av_log_set_level(AV_LOG_WARNING);
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  return zoetra::FixtureVideoCommand::run(arguments, std::cerr);
}
