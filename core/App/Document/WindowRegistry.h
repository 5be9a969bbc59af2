// WindowRegistry: the live document models of the process and the one whose window has the focus.
#pragma once

#include <QPointer>
#include <vector>

#include "App/Model/Window/ModelRegistry.h"

class QWindow;

namespace zoetra {

class DocumentWindowModel;
class DocumentWindowSlices;

// Holds models weakly: a closed window's model is never kept alive, its entry just goes empty and
// is dropped on the next register() or all(). Main thread only; nothing is locked.
class WindowRegistry : public ModelRegistry {
 public:
  static WindowRegistry& shared();

  // Drops the entries of freed models, then appends `model` (twice registered, twice listed).
  void registerModel(DocumentWindowModel* model) override;
  // The live models in registration order; drops the entries of freed models.
  std::vector<DocumentWindowModel*> all();
  // The same models as their views see them: what the window offers its views, never the model.
  std::vector<DocumentWindowSlices*> windows();
  // The first live model whose window is `window`; nothing for no window or when no model shows
  // it. Leaves the list as it is.
  DocumentWindowSlices* windowShowing(const QWindow* window) const;
  // The model showing the application's focus window, as windowShowing finds it.
  DocumentWindowSlices* keyModel() const;

 private:
  void compact();

  std::vector<QPointer<DocumentWindowModel>> models_;
};

}  // namespace zoetra
