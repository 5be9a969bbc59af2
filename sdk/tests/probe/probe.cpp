// beaconry-probe: drives one telemetry client from the command line for scripted sessions against a
// loopback service, one command per run, printing one JSON result. A test tool, never shipped.
//
//   beaconry-probe --data D --endpoint URL --key K --share usage,diagnostics COMMAND ...
//     record NAME [--category usage|diagnostics] [--props JSON] [--count N]
//     flush [--manual]
//     status
//     drain
//     reset
//     delete
//     export FILE
//
//   beaconry-probe session --data D --endpoint URL --key K STEP ...
//     one session through the steps, one JSON line each: choose SHARE, submit, flush, surveys,
//     survey-shown, promos, export FILE, delete, stop
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "Client/SpoolReader.h"
#include "Client/TelemetryClient.h"
#include "Identity/FileIdentityStore.h"
#include "Models/BeaconryValue.h"
#include "ProbeSession.h"
#include "Support/JsonRecord.h"
#include "Transport/HttpRequest.h"
#include "Transport/URLSessionTransport.h"

namespace {

using beaconry::Json;

// Reports on stdout, so a caller reads failures as JSON like any result. std::exit does not unwind
// the stack, so destructors of main's local objects do not run on this path.
[[noreturn]] void fail(const std::string& message, int status = 2) {
  std::cout << Json{{"error", message}}.dump() << "\n";
  std::exit(status);
}

// The probe sends only to this computer: it is for scripted sessions against a fake service.
bool loopback(const std::string& endpoint) {
  const std::string_view url = endpoint;
  const auto scheme = url.find("://");
  if (scheme == std::string_view::npos) return false;
  std::string_view rest = url.substr(scheme + 3);
  // Keeps only what stands before the path; with no slash, npos leaves the rest whole.
  rest = rest.substr(0, rest.find('/'));
  if (rest.find('@') != std::string_view::npos) return false;
  std::string_view host = rest;
  if (host.starts_with("[")) {
    // An IPv6 literal has colons of its own, so it is cut after the bracket: "[::1]:8080" gives
    // "[::1]". With no closing bracket, npos + 1 wraps to 0 and the empty host is refused.
    host = host.substr(0, host.find(']') + 1);
  } else {
    host = host.substr(0, host.find(':'));
  }
  return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

// In command mode, command holds the command's name followed by its own arguments; in session mode
// it holds the steps.
struct Options {
  std::string data, endpoint, key, share;
  std::vector<std::string> command;
};

// Options count only before the first other word; from there on everything goes into command
// untouched. So "--share usage record open --count 2" gives share "usage" and the command record,
// open, --count, 2. With needsShare false a --share value is an error, since session mode sets
// sharing through its choose step.
Options parse(int argc, char** argv, bool needsShare) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next word whatever it looks like and moves i past it.
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) fail("missing value for " + arg);
      return argv[++i];
    };
    if (options.command.empty() && arg == "--data")
      options.data = value();
    else if (options.command.empty() && arg == "--endpoint")
      options.endpoint = value();
    else if (options.command.empty() && arg == "--key")
      options.key = value();
    else if (options.command.empty() && arg == "--share")
      options.share = value();
    else
      options.command.push_back(arg);
  }
  if (options.data.empty() || options.endpoint.empty() || options.key.empty() || options.command.empty() ||
      (!needsShare && !options.share.empty()))
    fail("usage: beaconry-probe --data D --endpoint URL --key K --share usage,diagnostics COMMAND ...");
  return options;
}

// Removes the name and its value from args, so that only positional words remain: open, --count, 3
// returns "3" and leaves open. A name in last place has no value and is not matched; it stays in
// args, where the caller's size check rejects it. The same goes for a repeated flag, as only the
// first pair is taken.
std::optional<std::string> flag(std::vector<std::string>& args, const std::string& name) {
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == name) {
      std::string value = args[i + 1];
      args.erase(args.begin() + long(i), args.begin() + long(i) + 2);
      return value;
    }
  }
  return std::nullopt;
}

Json statusJson(const beaconry::QueueStatus& status) { return status.toJson(); }

}  // namespace

int main(int argc, char** argv) {
  using namespace beaconry;
  const bool sessionMode = argc > 1 && std::string_view(argv[1]) == "session";
  // Shifting by one puts "session" in the place of the program name, which parse skips.
  Options options = sessionMode ? parse(argc - 1, argv + 1, false) : parse(argc, argv, true);
  // Checked before either mode creates a client or session, so a refused endpoint is never handed
  // to one.
  if (!loopback(options.endpoint)) fail("the probe only talks to a loopback endpoint");
  if (sessionMode) return probe::session(options.data, options.endpoint, options.key, options.command);

  const auto chosen = probe::parseShare(options.share);
  if (!chosen) fail("unknown sharing " + options.share);
  const CollectionPreferences preferences = *chosen;

  try {
    const std::filesystem::path data = options.data;
    TelemetryClient client(ClientConfiguration(options.endpoint, options.key, true), data,
                           std::make_shared<FileIdentityStore>(data / "identity.json"),
                           std::make_shared<URLSessionTransport>());
    // Applied on every run ahead of the command, so the command acts under the sharing given on
    // this command line.
    client.apply(preferences);
    const AppContext context("1.0.0", "100", AppContext::hostArchitecture(), AppContext::hostOsVersion());

    std::vector<std::string> args(options.command.begin() + 1, options.command.end());
    const std::string& command = options.command.front();
    Json result;
    if (command == "record") {
      // The three flags have to be taken out before the size check below, which expects just the
      // event name to be left.
      const auto category = flag(args, "--category").value_or("usage");
      const auto props = flag(args, "--props");
      const auto count = std::stoi(flag(args, "--count").value_or("1"));
      if (args.size() != 1) fail("record NAME [--category C] [--props JSON] [--count N]");
      PropertyMap properties;
      if (props) {
        const BeaconryValue value = BeaconryValue::decode(*props);
        // Yields a null pointer when the decoded value is something other than an object, such as
        // an array or a number.
        const auto* object = value.get<PropertyMap>();
        if (object == nullptr) fail("--props must be a JSON object");
        properties = *object;
      }
      const EventCategory kind =
          category == "diagnostics" ? EventCategory::diagnostics : EventCategory::usage;
      // Counts the events the client accepted, so the result can be lower than --count. A count of
      // zero or less records nothing and reports 0.
      int recorded = 0;
      for (int i = 0; i < count; ++i)
        if (client.record(TelemetryEvent(args[0], properties, kind, context))) recorded += 1;
      result = {{"recorded", recorded}};
    } else if (command == "flush") {
      // True only when --manual is the sole argument; any other argument ends in the usage error.
      const bool manual = args.size() == 1 && args[0] == "--manual";
      if (!args.empty() && !manual) fail("flush [--manual]");
      result = {{"delivered", client.flush(manual)}};
    } else if (command == "status") {
      result = statusJson(client.queueStatus());
    } else if (command == "drain") {
      // Reads the spool under the same data directory the client was given and hands what it finds
      // to that client.
      const auto drained = SpoolReader(data).drain(client, context, std::nullopt);
      result = {{"accepted", drained.accepted},
                {"dropped", drained.dropped},
                {"quarantined", drained.quarantined},
                {"invalidLines", drained.invalidLines}};
    } else if (command == "reset") {
      client.resetIdentity();
      result = {{"reset", true}};
    } else if (command == "delete") {
      client.deleteRemoteData(context);
      result = {{"deleted", true}};
    } else if (command == "export") {
      if (args.size() != 1) fail("export FILE");
      client.exportRemoteData(args[0]);
      result = {{"exported", args[0]}};
    } else {
      fail("unknown command " + command);
    }
    std::cout << result.dump() << "\n";
    return 0;
  } catch (const std::system_error& error) {
    // Prints category and number, such as "generic:2", which scripts can compare without depending
    // on the message text. Filesystem errors arrive here too, as they derive from
    // std::system_error. Status 1 sets these failures apart from the 2 that fail() uses by
    // default.
    std::cout << Json{{"error", error.code().category().name() + std::string(":") +
                                    std::to_string(error.code().value())},
                      {"message", error.what()}}
                     .dump()
              << "\n";
    return 1;
  }
}
