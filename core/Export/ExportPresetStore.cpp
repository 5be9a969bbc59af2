// ExportPresetStore: the shared list, loaded once and refreshed off the main thread.
#include "Export/ExportPresetStore.h"

#include <qcoro/qcorofuture.h>

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace zoetra {

ExportPresetStore& ExportPresetStore::shared() {
  // Never destroyed: it outlives every window and must not run after the application object.
  static ExportPresetStore* store = new ExportPresetStore();
  return *store;
}

ExportPresetStore::ExportPresetStore(QObject* parent) : QObject(parent), presets_(ExportPresets::load()) {}

void ExportPresetStore::setPresets(std::vector<ExportPreset> presets) {
  if (presets == presets_) return;
  presets_ = std::move(presets);
  emit presetsChanged();
}

QCoro::Task<> ExportPresetStore::refresh() {
  QPointer<ExportPresetStore> self(this);
  // Awaited from a local: GCC 12 mishandles temporaries that live across a suspension.
  QFuture<std::vector<ExportPreset>> loading = QtConcurrent::run([] { return ExportPresets::load(); });
  std::vector<ExportPreset> presets = co_await loading;
  if (self) self->setPresets(std::move(presets));
}

}  // namespace zoetra
