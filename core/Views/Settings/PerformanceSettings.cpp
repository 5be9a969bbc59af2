// The Performance settings pane on the panel builder.
#include "Views/Settings/PerformanceSettings.h"

#include <QFuture>
#include <QShowEvent>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

#include "App/Shell/ZoetraPreferences.h"
#include "Base/ByteCountText.h"
#include "Base/ProcessPool.h"
#include "DesignSystem/Components/GConfirm.h"
#include "Integration/ZoetraEventSink.h"

namespace zoetra {

namespace {

// Not Qt's global pool: the raster engine splits the main thread's large fills over that one and
// waits for them, and a walk of a large cache folder holding one of its threads would stall painting.
QThreadPool& cachePool() {
  // Shows how much the caches hold and empties them without blocking the main thread. Showing the
  // pane starts measure(), whose result returns to the main thread and goes through
  // setCacheBytes(). clearCache() asks first, unsets the size, deletes on the same pool and then
  // measures again. An unset size means that work is under way: build() then shows "Calculating…"
  // and disables the clear button. The pool's single thread keeps measurements and clears from
  // overlapping.
  static QThreadPool* const pool = makeProcessPool(1, QThread::LowPriority, QueuedAtExit::drop);
  return *pool;
}

}  // namespace

#ifdef ZT_TEST_HOOKS
QThreadPool& PerformanceSettings::cachePoolForTesting() { return cachePool(); }
#endif

PerformanceSettings::PerformanceSettings(GConfirm* confirm, QWidget* parent)
    : InspectorPanel(spacing, parent), confirm_(confirm) {
  rebuildNow();
}

void PerformanceSettings::showEvent(QShowEvent* event) {
  InspectorPanel::showEvent(event);
  // Spontaneous show events come from the window system, for instance when a minimised window is
  // restored. Skipping them avoids walking the cache folder again for a pane that was already
  // open.
  if (!event->spontaneous()) measure();
}

void PerformanceSettings::setCacheBytes(std::optional<std::int64_t> bytes) {
  cacheBytes_ = bytes;
  scheduleRebuild();
}

void PerformanceSettings::measure() {
  // The continuation is dropped with the pane, so a slow walk never writes into a later pane.
  QtConcurrent::run(&cachePool(), [] {
    // Runs on the worker, so it touches no member of the pane. Only the continuation does, back on
    // the pane's thread.
    return ZoetraPreferences::cacheBytes();
  }).then(this, [this](std::int64_t bytes) {
    // Set before the signal, so whoever handles measured() reads the new size from cacheBytes().
    setCacheBytes(bytes);
    emit measured();
  });
}

void PerformanceSettings::clearCache() {
  // Without a dialog there is nobody to confirm, so nothing is deleted.
  if (!confirm_) return;
  const QPointer<PerformanceSettings> self(this);
  confirm_->ask(
      QStringLiteral("Clear the cache?"),
      QStringLiteral("Export spill files, clipboard GIFs and previews are deleted from this computer. "
                     "They can't be restored; Zoetra makes them again when needed. Projects and media "
                     "are untouched."),
      QStringLiteral("Clear"), [self] {
        if (!self) return;
        ZoetraEventSink::command(QStringLiteral("settings.clearCache"), QStringLiteral("button"));
        // Unset before the deletion is queued, so the pane does not go on showing a size that is
        // about to be wrong.
        self->setCacheBytes(std::nullopt);
        // The deletion captures nothing from the pane, so closing the pane does not cancel it.
        // Only the new measurement afterwards depends on the pane.
        QtConcurrent::run(&cachePool(), [] { ZoetraPreferences::clearCaches(); }).then(self.data(), [self] {
          if (self) self->measure();
        });
      });
}

void PerformanceSettings::build(PanelBuilder& builder) {
  const QPointer<PerformanceSettings> self(this);
  builder.section(QStringLiteral("caches"), QStringLiteral("Caches"), QStringLiteral("database"), [&] {
    builder.row(QStringLiteral("size"), QStringLiteral("Size"), [&] {
      // A negative count is shown as zero. An unset one is a different case and means that no
      // measurement has come back yet.
      builder.valueField(QStringLiteral("size.value"),
                         cacheBytes_ ? fileByteCountText(std::max<std::int64_t>(*cacheBytes_, 0))
                                     : QStringLiteral("Calculating\u2026"));
    });
    // Enabled by a known size, not by its amount: a measured size of 0 bytes leaves the button on.
    builder
        .button(QStringLiteral("clear"), {QStringLiteral("Clear Cache\u2026")},
                [self] {
                  if (self) self->clearCache();
                })
        .enabled(cacheBytes_.has_value())
        .align(Qt::AlignLeft);
    builder.status(
        QStringLiteral("caches.about"),
        QStringLiteral("Export spill files, clipboard GIFs and previews. Clearing is safe; projects and "
                       "media are untouched."),
        GBadgeTone::neutral);
  });
  builder.section(QStringLiteral("rendering"), QStringLiteral("Rendering"), QStringLiteral("cpu"), [&] {
    builder.status(
        QStringLiteral("rendering.about"),
        QStringLiteral("Rendering runs on the processor's cores; exports always run at full quality."),
        GBadgeTone::neutral);
  });
}

}  // namespace zoetra

#include "moc_PerformanceSettings.cpp"
