// The launch, open and idle measurement runs: each drives the application through the document
// model, writes one result and quits.
#include <QPointer>
#include <QWindow>
#include <memory>

#include "App/Document/WindowRegistry.h"
#include "App/Model/Window/DocumentWindowModel.h"
#include "Diagnostics/MeasureRunSupport.h"
#include "Diagnostics/ZoetraEvidenceHarness.h"
#include "Diagnostics/ZoetraMeasure.h"

namespace zoetra::ZoetraMeasure {

namespace {

using json = nlohmann::json;
using std::chrono::milliseconds;

// Launch polls for a visible window until a deadline, open times a clip from the request to its
// first presented frame, and idle compares processor time with elapsed time and then reads a rate
// with the window hidden. Open has three parties at work: the first-frame call, a poll for
// readiness and a time guard. They share one Opening, whose done flag lets a single one of them
// write the result. Launch and idle run straight through in one coroutine.
constexpr double launchDeadlineSeconds = 15;
constexpr milliseconds launchPoll{2};
constexpr milliseconds openSettle{1500};
constexpr milliseconds openGuard{20'000};
constexpr milliseconds readyPoll{1};
constexpr milliseconds idleSettle{5000};
constexpr double defaultIdleSeconds = 30;
constexpr milliseconds hiddenSettle{500};

bool anyReady(WindowRegistry& registry) {
  for (DocumentWindowModel* model : registry.all()) {
    if (model->phase().kind == DocumentPhase::Kind::ready) return true;
  }
  return false;
}

void finish(const Context& context, const json& result) {
  write(context, result);
  context.quit();
}

// The open run's state shared by its guard, its ready poll and the first-frame call.
struct Opening {
  double t0 = 0;
  std::optional<double> readyAt;
  bool done = false;
};

QCoro::Task<> pollReady(Context context, QPointer<DocumentWindowModel> model,
                        std::shared_ptr<Opening> opening) {
  // Ends by itself once a result is written or the window is gone, so it never outlives the run by
  // more than one poll.
  while (!opening->done && model) {
    if (isReady(model)) {
      opening->readyAt = context.mediaTime(*model);
      co_return;
    }
    co_await context.sleep(readyPoll);
  }
}

}  // namespace

QCoro::Task<> measureLaunch(Context context) {
  context = context.completed();
  const double deadline = context.clock() + launchDeadlineSeconds;
  while (context.clock() < deadline) {
    for (DocumentWindowModel* model : context.registry->all()) {
      if (QWindow* window = model->window(); window && window->isVisible()) {
        co_return finish(context, {{"scenario", "launch"},
                                   {"launch_ms", context.sinceProcessStart() * 1000},
                                   {"did_finish_launching_ms", launchFinished() * 1000}});
      }
    }
    // A poll of 2 ms bounds how late a new window is noticed, and with it the error of the launch
    // time.
    co_await context.sleep(launchPoll);
  }
  // Past the deadline, the windows that do exist are listed with their visibility, to tell a
  // hidden window from none at all.
  json windows = json::array();
  for (const ZoetraEvidenceHarness::ApplicationWindow& window : ZoetraEvidenceHarness::applicationWindows()) {
    windows.push_back((window.className + QStringLiteral(" visible=") +
                       (window.visible ? QStringLiteral("true") : QStringLiteral("false")))
                          .toStdString());
  }
  finish(context, {{"scenario", "launch"}, {"error", "no window"}, {"windows", windows}});
}

QCoro::Task<> measureOpen(Context context) {
  context = context.completed();
  co_await context.sleep(openSettle);
  QPointer<DocumentWindowModel> model(firstReplaceable(*context.registry));
  if (!model) co_return finish(context, {{"error", "no empty window"}});

  auto opening = std::make_shared<Opening>();
  // Taken from the same media clock as readyAt, so that the two can be subtracted.
  opening->t0 = context.mediaTime(*model);
  const QUrl clip = ZoetraEvidenceHarness::fileURL(variable(context, "ZOETRA_MEASURE_CLIP"));
  // Registered before open(), so that even a very quick first frame is seen.
  context.onFirstFrame(*model, [context, opening, clip](double presented) {
    if (opening->done) return;
    opening->done = true;
    // The frame can come before the poll has noticed readiness. Its own time then stands in, and
    // both durations come out equal.
    const double ready = opening->readyAt.value_or(presented);
    finish(context, {{"scenario", "open"},
                     {"open_to_first_frame_ms", (presented - opening->t0) * 1000},
                     {"clip", clip.fileName().toStdString()},
                     {"open_to_ready_ms", (ready - opening->t0) * 1000}});
  });
  model->open(clip);
  // The task is not awaited: QCoro starts it at once and lets it run on beside the guard below.
  pollReady(context, model, opening);

  co_await context.sleep(openGuard);
  // The first frame has already written the result; going on would write a second one over it with
  // a timeout.
  if (opening->done) co_return;
  opening->done = true;
  finish(context, {{"scenario", "open"}, {"error", "timed out"}});
}

QCoro::Task<> measureIdle(Context context) {
  context = context.completed();
  // Gives up after about 20 s and measures anyway, so an application without a ready document
  // still yields a result.
  for (int poll = 0; poll < documentPolls && !anyReady(*context.registry); ++poll) {
    co_await context.sleep(documentPoll);
  }
  co_await context.sleep(idleSettle);
  const double length = seconds(context.environment, "ZOETRA_MEASURE_SECONDS", defaultIdleSeconds);
  const double cpuBefore = context.cpuSeconds();
  const double start = context.clock();
  co_await context.sleep(ms(length));
  const double cpuAfter = context.cpuSeconds();
  // The elapsed time is measured, not taken from the request, since a sleep may run over.
  const double elapsed = context.clock() - start;

  QPointer<QWindow> window;
  if (const std::vector<DocumentWindowModel*> models = context.registry->all(); !models.empty())
    window = models.front()->window();
  if (window) window->hide();
  co_await context.sleep(hiddenSettle);
  const double rate = context.hiddenRate(window.data());
  // A zero-length stretch has no rate to speak of.
  const double percent = elapsed > 0 ? (cpuAfter - cpuBefore) / elapsed * 100 : 0;
  finish(context, {{"scenario", "idle"},
                   {"cpu_percent", percent},
                   {"seconds", elapsed},
                   {"effect_rate_when_hidden_hz", rate}});
}

}  // namespace zoetra::ZoetraMeasure
