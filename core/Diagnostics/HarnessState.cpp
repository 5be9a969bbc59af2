// What the harness's operations share: the activation flag, the variable-reading rules, the wait
// for a ready document and the quit that always ends the process.
#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QPointer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "App/Document/WindowRegistry.h"
#include "App/Model/Window/DocumentWindowModel.h"
#include "Base/DefaultsStore.h"
#include "Base/PreciseSleep.h"
#include "Diagnostics/ZoetraEvidenceHarness.h"

namespace zoetra::ZoetraEvidenceHarness {

namespace {

constexpr double flicksPerSecond = 705'600'000.0;
constexpr double longestSeconds = 86'400;

std::function<void()>& terminationRequest() {
  static std::function<void()> request;
  return request;
}

DocumentWindowModel* firstReady() {
  for (DocumentWindowModel* model : WindowRegistry::shared().all()) {
    if (model->phase().kind == DocumentWindowModel::Phase::Kind::ready) return model;
  }
  return nullptr;
}

}  // namespace

double boundedSeconds(double seconds) {
  if (!(seconds > 0)) return 0;
  return std::min(seconds, longestSeconds);
}

QUrl fileURL(const QString& path) { return QUrl::fromLocalFile(QDir::current().absoluteFilePath(path)); }

bool isOne(const Environment& environment, const QString& name) {
  const auto found = environment.find(name);
  return found != environment.end() && found->second == QLatin1String("1");
}

std::optional<std::int64_t> flicks(double seconds) {
  const double value = std::round(seconds * flicksPerSecond);
  // 2^63 itself does not fit; every double below it does.
  if (!std::isfinite(value) || value < -9223372036854775808.0 || value >= 9223372036854775808.0) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(value);
}

QCoro::Task<DocumentWindowModel*> waitForReadyDocument(int scans) {
  for (int scan = 0; scan < scans; ++scan) {
    if (DocumentWindowModel* model = firstReady()) co_return model;
    if (scan + 1 < scans) co_await sleepPrecisely(std::chrono::milliseconds(50));
  }
  co_return nullptr;
}

void setTerminationRequest(std::function<void()> request) { terminationRequest() = std::move(request); }

void quit() {
  // The normal termination may wait on services that never answer; this bounds it.
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    DefaultsStore::flushAll();
    std::fflush(nullptr);
    std::_Exit(0);
  }).detach();
  if (const std::function<void()>& request = terminationRequest()) {
    request();
  } else {
    QCoreApplication::quit();
  }
}

}  // namespace zoetra::ZoetraEvidenceHarness
