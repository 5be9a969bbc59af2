// Fixture movies for tests: one movie per Spec, written once and shared by every test of a build.
#pragma once

#include <filesystem>

#include "Media/FixtureVideoWriter.h"

namespace zoetra::testing {

// The path of the movie `spec` describes. The first request of a build writes it into the
// temporary folder; later requests, from this process or any other test process of the same build,
// get the same file. Treat it as read-only: copy it before changing it. Safe from any thread.
// Throws what FixtureVideoWriter::write throws.
std::filesystem::path fixtureMovie(const FixtureVideoWriter::Spec& spec = {});

}  // namespace zoetra::testing
