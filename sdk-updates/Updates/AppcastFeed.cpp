// AppcastFeed: the feed read with pugixml, namespaces resolved by hand (pugixml keeps prefixes as
// part of the names).
#include "Updates/AppcastFeed.h"

#include <charconv>
#include <cstring>
#include <pugixml.hpp>

#include "ModelCatalog/ModelState.h"

namespace beaconry {
namespace {

// The namespace URI a prefix stands for at `node`, from the nearest declaration above it.
std::string_view namespaceOf(pugi::xml_node node, std::string_view prefix) {
  const std::string attribute = prefix.empty() ? "xmlns" : "xmlns:" + std::string(prefix);
  for (; node; node = node.parent()) {
    if (node.type() != pugi::node_element) continue;
    if (const auto declared = node.attribute(attribute.c_str())) return declared.value();
  }
  return {};
}

std::pair<std::string_view, std::string_view> splitName(const char* name) {
  const std::string_view text(name);
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return {{}, text};
  return {text.substr(0, colon), text.substr(colon + 1)};
}

// An element of `node` named `local` in the updater's namespace.
pugi::xml_node ourChild(pugi::xml_node node, std::string_view local) {
  for (auto child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    const auto [prefix, name] = splitName(child.name());
    if (name == local && namespaceOf(child, prefix) == appcastNamespace) return child;
  }
  return {};
}

// An attribute named `local` in the updater's namespace (unprefixed attributes have no namespace).
pugi::xml_attribute ourAttribute(pugi::xml_node node, std::string_view local) {
  for (auto attribute : node.attributes()) {
    const auto [prefix, name] = splitName(attribute.name());
    if (!prefix.empty() && prefix != "xmlns" && name == local &&
        namespaceOf(node, prefix) == appcastNamespace) {
      return attribute;
    }
  }
  return {};
}

// A plain RSS element: no prefix and no default namespace other than none.
pugi::xml_node plainChild(pugi::xml_node node, const char* name) {
  for (auto child : node.children(name)) {
    if (namespaceOf(child, "").empty()) return child;
  }
  return {};
}

std::optional<std::uint64_t> decimal(std::string_view text) {
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

std::string trimmed(const char* text) {
  std::string_view view(text);
  const auto first = view.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = view.find_last_not_of(" \t\r\n");
  return std::string(view.substr(first, last - first + 1));
}

// The build names a download file and a version folder: one plain path component only.
bool isSafeBuildName(std::string_view build) {
  if (build.empty() || build.size() > 64 || build.front() == '.' || build.ends_with(".partial")) return false;
  for (const char c : build) {
    const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                       c == '.' || c == '-' || c == '_' || c == '+';
    if (!plain) return false;
  }
  return true;
}

std::optional<AppcastItem> readItem(pugi::xml_node node) {
  AppcastItem item;
  item.versionString = trimmed(ourChild(node, "build").child_value());
  if (!isSafeBuildName(item.versionString)) return std::nullopt;
  if (const auto minimum = ourChild(node, "minimumSystemVersion")) {
    item.minimumSystemVersion = trimmed(minimum.child_value());
  }
  const auto enclosure = plainChild(node, "enclosure");
  if (!enclosure) return std::nullopt;
  item.url = enclosure.attribute("url").value();
  const auto length = decimal(enclosure.attribute("length").value());
  item.signature = ourAttribute(enclosure, "signature").value();
  if (item.url.empty() || !length || item.signature.empty()) return std::nullopt;
  item.length = *length;
  return item;
}

}  // namespace

std::variant<std::vector<AppcastItem>, std::error_code> parseAppcast(std::string_view xml) {
  pugi::xml_document document;
  // No entity expansion beyond the predefined ones exists in pugixml, so a feed cannot grow in memory.
  const auto parsed = document.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!parsed) return make_error_code(UpdaterError::feedNotXml);
  const auto rss = plainChild(document, "rss");
  const auto channel = rss ? plainChild(rss, "channel") : pugi::xml_node();
  if (!channel) return make_error_code(UpdaterError::feedNoChannel);
  std::vector<AppcastItem> items;
  for (auto node : channel.children("item")) {
    if (!namespaceOf(node, "").empty()) continue;
    if (auto item = readItem(node)) items.push_back(std::move(*item));
  }
  return items;
}

std::optional<AppcastItem> chooseUpdate(const std::vector<AppcastItem>& items, std::string_view runningBuild,
                                        std::string_view systemVersion) {
  const AppcastItem* best = nullptr;
  for (const auto& item : items) {
    if (ModelCatalogMerge::compareVersions(item.versionString, runningBuild) <= 0) continue;
    if (item.minimumSystemVersion &&
        ModelCatalogMerge::compareVersions(*item.minimumSystemVersion, systemVersion) > 0) {
      continue;
    }
    if (!best || ModelCatalogMerge::compareVersions(item.versionString, best->versionString) > 0)
      best = &item;
  }
  if (!best) return std::nullopt;
  return *best;
}

}  // namespace beaconry
