// Filter commands of the document: a new filter of each kind, and adding, replacing, removing and
// reordering a clip's filters, always written as the clip's whole list.
#include "App/Model/CanvasTools/DocumentCanvasTools.h"
#include "App/Model/Window/DocumentWindowModel.h"
#include "Integration/ZoetraEventSink.h"

namespace zoetra {

using FilterKind = ProjectSnapshot::FilterKind;

namespace {

// Writes the list whole as the clip's single field "filters".
void writeFilters(DocumentWindowModel& model, const QString& clipID,
                  const std::vector<ProjectSnapshot::Filter>& filters, const QString& actionName) {
  nlohmann::json list = nlohmann::json::array();
  for (const ProjectSnapshot::Filter& filter : filters) list.push_back(filter.json());
  model.setClip(clipID, {{"filters", list}}, actionName);
}

}  // namespace

void DocumentWindowModel::addFilter(const QString& clipID, FilterKind kind) {
  sink_->reach(ZoetraEvent::Milestone::firstFilter);
  const std::optional<ProjectSnapshot::Clip> found = clip(clipID);
  if (!found) return;
  std::vector<ProjectSnapshot::Filter> filters = found->filters;
  filters.push_back(defaultFilter(kind));
  writeFilters(*this, clipID, filters, QStringLiteral("Add ") + traits(kind).title);
}

void DocumentWindowModel::setFilter(const QString& clipID, const ProjectSnapshot::Filter& filter,
                                    const QString& actionName) {
  const std::optional<ProjectSnapshot::Clip> found = clip(clipID);
  if (!found) return;
  std::vector<ProjectSnapshot::Filter> filters = found->filters;
  for (ProjectSnapshot::Filter& each : filters) {
    if (each.id == filter.id) each = filter;
  }
  writeFilters(*this, clipID, filters, actionName);
}

void DocumentWindowModel::removeFilter(const QString& clipID, const QString& filterID) {
  const std::optional<ProjectSnapshot::Clip> found = clip(clipID);
  if (!found) return;
  std::vector<ProjectSnapshot::Filter> filters = found->filters;
  std::erase_if(filters, [&](const ProjectSnapshot::Filter& each) { return each.id == filterID; });
  writeFilters(*this, clipID, filters, QStringLiteral("Remove Filter"));
  // A canvas still armed for a filter that is gone would swallow its next click.
  if (canvasTools_->eyedropperFilter() == filterID) canvasTools_->endEyedropper();
}

void DocumentWindowModel::moveFilter(const QString& clipID, const QString& filterID, bool up) {
  const std::optional<ProjectSnapshot::Clip> found = clip(clipID);
  if (!found) return;
  std::vector<ProjectSnapshot::Filter> filters = found->filters;
  const auto at = std::find_if(filters.begin(), filters.end(),
                               [&](const ProjectSnapshot::Filter& each) { return each.id == filterID; });
  if (at == filters.end()) return;
  const std::ptrdiff_t from = at - filters.begin();
  const std::ptrdiff_t to = up ? from - 1 : from + 1;
  if (to < 0 || to >= static_cast<std::ptrdiff_t>(filters.size())) return;
  std::swap(filters[from], filters[to]);
  writeFilters(*this, clipID, filters, QStringLiteral("Reorder Filters"));
}

}  // namespace zoetra
