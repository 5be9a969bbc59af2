// beaconry-fake-service: the standard fake service as a process of its own, for scripted sessions.
//
//   beaconry-fake-service PORT_FILE LOG_FILE [SURVEYS_FILE PANEL_FILE]
//
// Serves on 127.0.0.1 at a port of the system's choosing and writes that port to PORT_FILE once it
// listens. On SIGTERM or SIGINT it writes LOG_FILE, one line per request in arrival order, and ends.
// A line names the method and path, whether the signature verified, and for batches what the session
// test compares: the number of events and whether subject, distinct ids and body fields are as sent by
// an enrolled installation, and the reserved ("$") event names a batch carries. With the two files,
// their content, read at the start, is the reply to every survey list and promotion panel request.
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "support/FakeService.h"
#include "support/StandardService.h"

namespace {

using beaconry::test::RecordedRequest;
using nlohmann::json;

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string describeBatch(const RecordedRequest& request, const std::string& installation) {
  const json body = json::parse(request.body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) return " body=unreadable";
  const std::string subject = lower(installation);
  std::string line = " events=" + std::to_string(body.value("events", json::array()).size());
  line += body.value("schemaVersion", 0) == 2 ? " schema=2" : " schema=other";
  line += body.value("source", "") == "native" ? " source=native" : " source=other";
  line += body.value("sdk", json()) == json{{"name", "beaconry"}, {"version", "0.2.3"}} ? " sdk=ok"
                                                                                        : " sdk=other";
  line += body.value("subjectId", "") == subject ? " subject=installation" : " subject=other";
  bool distinct = true;
  for (const auto& event : body.value("events", json::array()))
    distinct = distinct && event.value("distinctId", "") == subject;
  line += distinct ? " distinct=installation" : " distinct=other";
  line += body.contains("queue") ? " queue=yes" : " queue=no";
  std::string reserved;
  for (const auto& event : body.value("events", json::array())) {
    const std::string name = event.value("event", "");
    if (name.starts_with("$")) reserved += (reserved.empty() ? "" : ",") + name;
  }
  if (!reserved.empty()) line += " reserved=" + reserved;
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 5) {
    std::cerr << "usage: beaconry-fake-service PORT_FILE LOG_FILE [SURVEYS_FILE PANEL_FILE]\n";
    return 2;
  }
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  // Blocked before the service's threads start, so they inherit the mask and only sigwait sees them.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  beaconry::test::FakeService service;
  beaconry::test::StandardService standard(service);
  if (argc == 5) {
    const auto content = [](const char* path) {
      std::ifstream file(path, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(file), {});
    };
    service.on("/api/v2/surveys", beaconry::test::Reply::json(200, content(argv[3])));
    service.on("/api/v2/promos", beaconry::test::Reply::json(200, content(argv[4])));
  }
  {
    const std::filesystem::path portFile = argv[1];
    const std::filesystem::path partial = portFile.string() + ".partial";
    std::ofstream(partial) << service.port() << "\n";
    std::filesystem::rename(partial, portFile);
  }

  int received = 0;
  sigwait(&stopSignals, &received);

  const auto checks = standard.checks();
  std::size_t check = 0;
  std::ofstream log(argv[2]);
  for (const auto& request : service.requests()) {
    log << request.method << " " << request.path;
    if (request.header("X-Beaconry-Signature")) {
      // Checks are logged in arrival order too, one per signed request of the standard routes.
      const bool verified = check < checks.size() && checks[check].signatureValid;
      const std::string installation = check < checks.size() ? checks[check].installation : "";
      ++check;
      log << (verified ? " verified" : " BAD-SIGNATURE");
      if (request.path == "/api/v2/batch") log << describeBatch(request, installation);
    } else {
      log << " unsigned";
    }
    log << "\n";
  }
  return 0;
}
