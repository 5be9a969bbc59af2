// DeviceContext: locale and time-zone identifiers from the environment and /etc.
#include "Models/DeviceContext.h"

#include <fstream>
#include <system_error>

#include "Support/Text.h"

namespace beaconry::DeviceContext {
namespace {

// The text when it has at most `max` characters and matches `pattern` whole; otherwise nothing.
std::optional<std::string> fits(std::string_view text, const Pattern& pattern, std::size_t max) {
  // The length needs its own test because the patterns admit longer texts: a locale could reach 8
  // + 4 * 9 = 44 characters against a limit of 35, a zone 32 + 2 * 33 = 98 against 64.
  if (!fitsGraphemes(text, max) || !pattern.matches(text)) return std::nullopt;
  return std::string(text);
}

const Pattern& localePattern() {
  static const Pattern pattern(R"(^[A-Za-z]{2,8}(?:-[A-Za-z0-9]{1,8}){0,4}$)");
  return pattern;
}

const Pattern& timeZonePattern() {
  // One to three parts, as in "America/Argentina/Ushuaia". The first must begin with a letter, so
  // an absolute path is refused.
  static const Pattern pattern(R"(^[A-Za-z][A-Za-z0-9_+-]{0,31}(?:/[A-Za-z0-9_+-]{1,32}){0,2}$)");
  return pattern;
}

// Changes ASCII letters only, whatever C locale the process has set; other bytes stay as they are.
std::string asciiCase(std::string_view text, bool upper) {
  std::string out(text);
  for (char& c : out) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The part of a zone path after "zoneinfo/", or the text itself when it names no such folder.
std::string_view afterZoneinfo(std::string_view path) {
  constexpr std::string_view folder = "zoneinfo/";
  const auto at = path.find(folder);
  return at == std::string_view::npos ? path : path.substr(at + folder.size());
}

// The first source that yields a text wins, and the pattern is applied only later by the caller. A
// rule such as "CET-1CEST,M3.5.0" in TZ therefore ends in no zone at all, not in a look at
// /etc/localtime.
std::optional<std::string> timeZoneText(const HostEnvironment& host) {
  if (host.variable) {
    if (const auto tz = host.variable("TZ"); tz && !tz->empty()) {
      std::string_view text = *tz;
      if (text.starts_with(':')) text.remove_prefix(1);
      return std::string(afterZoneinfo(text));
    }
  }
  std::error_code error;
  // With the error_code form, a missing file or one that is not a link sets `error` instead of
  // throwing, and the search goes on.
  const auto target = std::filesystem::read_symlink(host.root / "etc/localtime", error);
  if (!error) {
    const std::string text = target.string();
    // Unlike TZ, which may be a bare zone name, a link target without the folder is just some
    // path, so it is passed over.
    if (text.find("zoneinfo/") != std::string::npos) return std::string(afterZoneinfo(text));
  }
  std::ifstream in(host.root / "etc/timezone");
  std::string line;
  if (in && std::getline(in, line)) return std::string(trimWhiteSpace(line));
  return std::nullopt;
}

}  // namespace

std::optional<std::string> locale(std::string_view posixName) {
  // When the separator is absent, find gives npos and substr keeps the whole text, so names
  // without a modifier or codeset need no case of their own.
  std::string_view name = posixName.substr(0, posixName.find('@'));
  name = name.substr(0, name.find('.'));
  if (name.empty() || name == "C" || name == "POSIX") return std::nullopt;
  const auto underscore = name.find('_');
  std::string joined = asciiCase(name.substr(0, underscore), false);
  // Only the first underscore becomes "-". A second one stays in the upper-cased rest and makes
  // the pattern refuse the name.
  if (underscore != std::string_view::npos) joined += "-" + asciiCase(name.substr(underscore + 1), true);
  return fits(joined, localePattern(), 35);
}

std::optional<std::string> currentLocale(const HostEnvironment& host) {
  if (!host.variable) return std::nullopt;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const auto value = host.variable(name);
    // The first non-empty variable decides even when its name is unusable: LC_ALL=C gives nothing
    // although LANG may hold "de_DE.UTF-8".
    if (value && !value->empty()) return locale(*value);
  }
  return std::nullopt;
}

std::optional<std::string> currentTimeZone(const HostEnvironment& host) {
  const auto text = timeZoneText(host);
  if (!text) return std::nullopt;
  return fits(*text, timeZonePattern(), 64);
}

}  // namespace beaconry::DeviceContext
