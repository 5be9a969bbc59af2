// The registry of live document models.
#include "App/Document/WindowRegistry.h"

#include <QGuiApplication>
#include <QWindow>
#include <algorithm>

#include "App/Model/Window/DocumentWindowModel.h"

namespace zoetra {

// Keeps one process-wide list of guarded pointers, which turn null when their model is destroyed.
// Registering and listing sweep out the null entries first, while the window lookups are const and
// step over them instead. The focus lookup and the list for views are built on the other two.
WindowRegistry& WindowRegistry::shared() {
  static WindowRegistry registry;
  return registry;
}

void WindowRegistry::compact() {
  std::erase_if(models_, [](const QPointer<DocumentWindowModel>& model) { return model.isNull(); });
}

void WindowRegistry::registerModel(DocumentWindowModel* model) {
  compact();
  models_.emplace_back(model);
}

std::vector<DocumentWindowModel*> WindowRegistry::all() {
  compact();
  std::vector<DocumentWindowModel*> live;
  live.reserve(models_.size());
  for (const auto& model : models_) live.push_back(model.data());
  return live;
}

std::vector<DocumentWindowSlices*> WindowRegistry::windows() {
  const std::vector<DocumentWindowModel*> models = all();
  // Built from the iterator pair because a vector of derived pointers does not convert to one of
  // base pointers.
  return {models.begin(), models.end()};
}

DocumentWindowSlices* WindowRegistry::windowShowing(const QWindow* window) const {
  if (window == nullptr) return nullptr;
  for (const auto& model : models_) {
    // No sweep has run here, so the entry may be null and is tested before its window is asked
    // for.
    if (model && model->window() == window) return model.data();
  }
  return nullptr;
}

DocumentWindowSlices* WindowRegistry::keyModel() const {
  return windowShowing(QGuiApplication::focusWindow());
}

}  // namespace zoetra
