// PerformanceSettings: the settings pane showing and emptying the caches folder.
#pragma once

#include <QPointer>
#include <cstdint>
#include <optional>

#include "Views/Inspector/PanelBuilder.h"

class QThreadPool;

namespace zoetra {

class GConfirm;

// "Caches" (its size, "Clear Cache…" and what it holds) and "Rendering" (a line of text). The size is
// measured off the main thread each time the pane comes on screen; clearing asks first, empties the
// folder off the main thread and measures again. Main thread only.
class PerformanceSettings : public InspectorPanel {
  Q_OBJECT

 public:
  static constexpr int spacing = 16;

  // `confirm` asks before clearing; none: "Clear Cache…" does nothing.
  explicit PerformanceSettings(GConfirm* confirm, QWidget* parent = nullptr);

  // None while a measurement or a clear is running.
  const std::optional<std::int64_t>& cacheBytes() const { return cacheBytes_; }
  // Reads the caches folder's size on a worker and shows it, if this pane still exists then.
  void measure();
  void clearCache();

#ifdef ZT_TEST_HOOKS
  // The one thread the measurements and clears run on, in turn.
  static QThreadPool& cachePoolForTesting();
#endif

 signals:
  // After a measurement has set cacheBytes.
  void measured();

 protected:
  void build(PanelBuilder& builder) override;
  void showEvent(QShowEvent* event) override;

 private:
  void setCacheBytes(std::optional<std::int64_t> bytes);

  QPointer<GConfirm> confirm_;
  std::optional<std::int64_t> cacheBytes_;
};

}  // namespace zoetra
