// The document model's shared rules that need no window.
#include "App/Model/Shared/DocumentRules.h"

#include <QUrl>
#include <algorithm>
#include <set>

#include "App/Edits/ClipEdits.h"
#include "App/Edits/EditPoints.h"
#include "App/Edits/KeyframeLists.h"
#include "Base/ContentType.h"
#include "Base/NewID.h"

namespace zoetra {

namespace {

using Animation = ProjectSnapshot::Animation;
using AnimationKind = ProjectSnapshot::AnimationKind;
using FilterKind = ProjectSnapshot::FilterKind;
using KeyProperty = ProjectSnapshot::KeyProperty;
using Keyframe = ProjectSnapshot::Keyframe;

}  // namespace

Animation DocumentRules::defaultAnimation(AnimationKind kind,
                                          std::optional<ProjectSnapshot::AnimationPhase> phase) {
  return AnimationTraits::make(kind, phase);
}

ProjectSnapshot::Filter DocumentRules::defaultFilter(FilterKind kind) {
  ProjectSnapshot::Filter filter;
  filter.id = newID(u"f");
  filter.kind = kind;
  filter.amount = traits(kind).defaultAmount;
  filter.enabled = true;
  filter.params = {0, 0, 0, 0};
  filter.color = QStringLiteral("#00FF00FF");
  filter.color2 = QStringLiteral("#FFFFFFFF");
  switch (kind) {
    case FilterKind::sharpen:
      filter.params = {2, 0, 0, 0};
      break;
    case FilterKind::vignette:
      filter.params = {0.75, 0, 0, 0};
      break;
    case FilterKind::falseColor:
      filter.color = QStringLiteral("#1A1F71FF");
      filter.color2 = QStringLiteral("#FFD23FFF");
      break;
    case FilterKind::chromaKey:
      filter.params = {0.3, 0.5, 0, 0};
      break;
    default:
      break;
  }
  return filter;
}

double DocumentRules::staticValue(const ProjectSnapshot::Clip& clip, KeyProperty property) {
  if (const std::optional<double> stored = keyframes::transformValue(clip.transform, property))
    return *stored;
  if (property == KeyProperty::opacity) return static_cast<double>(clip.opacityPct);
  return 1.0;
}

bool DocumentRules::isAnimated(const ProjectSnapshot::Clip& clip, KeyProperty property) {
  return std::any_of(clip.keyframes.begin(), clip.keyframes.end(),
                     [property](const Keyframe& key) { return key.property == property; });
}

std::vector<Keyframe> DocumentRules::sorted(std::vector<Keyframe> keys) {
  return keyframes::sorted(std::move(keys));
}

std::vector<DocumentRules::Cut> DocumentRules::cuts(const ProjectSnapshot::Track& track) {
  std::vector<ProjectSnapshot::Clip> clips = track.clips;
  std::stable_sort(
      clips.begin(), clips.end(),
      [](const ProjectSnapshot::Clip& a, const ProjectSnapshot::Clip& b) { return a.start < b.start; });
  std::vector<Cut> found;
  for (std::size_t i = 0; i + 1 < clips.size(); ++i) {
    if (clipEnd(clips[i]) == clips[i + 1].start) found.push_back({clips[i], clips[i + 1]});
  }
  return found;
}

const std::map<std::string, QString>& DocumentRules::fieldNames() {
  static const std::map<std::string, QString> names = {
      {"fps_num", QStringLiteral("Frame Rate")},
      {"speed_pct", QStringLiteral("Speed")},
      {"loop_type", QStringLiteral("Loop Type")},
      {"loop_count", QStringLiteral("Loop Count")},
      {"loop_delay_cs", QStringLiteral("Loop Delay")},
      {"colors", QStringLiteral("Color Count")},
      {"dither", QStringLiteral("Algorithm")},
      {"dither_strength", QStringLiteral("Dither Strength")},
      {"calculate", QStringLiteral("Calculate Frames")},
      {"frame_count", QStringLiteral("Frame Count")},
      {"frame_delay_cs", QStringLiteral("Frame Delay")},
      {"optimize", QStringLiteral("Optimize")},
      {"enhanced", QStringLiteral("Enhanced Colors")},
      {"palette_mode", QStringLiteral("Palette")},
      {"quantizer", QStringLiteral("Quantizer")},
      {"temporal", QStringLiteral("Temporal Stability")},
      {"lossy", QStringLiteral("Lossy Compression")},
      {"range_start", QStringLiteral("Range")},
      {"range_end", QStringLiteral("Range")},
  };
  return names;
}

std::optional<std::int64_t> DocumentRules::snap(std::int64_t time, const std::vector<std::int64_t>& targets,
                                                std::int64_t tolerance) {
  return snapTime(time, targets, tolerance);
}

bool DocumentRules::pasteboardHasImage(const QMimeData* clipboard) {
  if (clipboard->hasImage()) return true;
  for (const QUrl& url : clipboard->urls()) {
    if (!url.isLocalFile()) continue;
    const std::optional<ContentType> type = ContentType::fromPath(url.toLocalFile());
    if (type && type->conformsTo(ContentType::image)) return true;
  }
  return false;
}

std::optional<QString> DocumentRules::opName(const nlohmann::json& op) {
  if (!op.is_object()) return std::nullopt;
  const auto name = op.find("op");
  if (name == op.end() || !name->is_string()) return std::nullopt;
  if (*name != "batch") return QString::fromStdString(name->get<std::string>());
  const auto ops = op.find("ops");
  if (ops == op.end() || !ops->is_array()) return QStringLiteral("batch");
  std::set<std::string> names;
  for (const nlohmann::json& sub : *ops) {
    if (!sub.is_object()) return QStringLiteral("batch");
    const auto subName = sub.find("op");
    if (subName != sub.end() && subName->is_string()) names.insert(subName->get<std::string>());
  }
  if (names.empty()) return QStringLiteral("batch");
  QString joined = QStringLiteral("batch:");
  for (const std::string& each : names) {
    if (joined.size() > 6) joined += QLatin1Char('+');
    joined += QString::fromStdString(each);
  }
  return joined;
}

QString DocumentRules::newID(QStringView prefix) { return zoetra::newID(prefix); }

std::int64_t DocumentRules::length(const ProjectSnapshot::Clip& clip) { return clipLength(clip); }

}  // namespace zoetra
