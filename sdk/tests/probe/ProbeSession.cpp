// The probe's session mode: one FeedbackSession on a loop of its own, driven through scripted steps,
// each printing one JSON line of what the session published.
#include "ProbeSession.h"

#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Analytics/DefaultsStore.h"
#include "Analytics/MainExecutor.h"
#include "Host/BundleInfo.h"
#include "Host/Task.h"
#include "Session/FeedbackSession.h"
#include "Support/HostEnvironment.h"
#include "Support/JsonRecord.h"

namespace beaconry::probe {

namespace {

using namespace std::chrono_literals;

// The script's state between steps: the survey the last fetch offered first.
struct Script {
  // Created by the function that session() posts to the loop and reset there once the loop has
  // ended; run() works through a plain reference to it.
  std::shared_ptr<FeedbackSession> session;
  std::vector<std::string> steps;
  std::optional<Survey> survey;
  // Becomes the process status: 0 when the script runs through, 1 when survey-shown has no survey
  // to show, 2 for a malformed step or a session that is not configured.
  int status = 0;
};

// std::endl flushes each line, so a reader on a pipe sees a step's result before the next step
// starts.
void print(Json line) { std::cout << line.dump() << std::endl; }

// The chained work is done and the main thread has taken what it posted meanwhile.
// The probe's session outlives the wait.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters)
Task<> settled(TaskContext /*context*/, FeedbackSession& session) {
  auto earlier = session.analytics().chain().barrier();
  co_await std::move(earlier);
  // A turn of the loop after the chain, so tasks resumed by the same work publish first.
  auto turn = sleepFor(10ms);
  co_await turn;
}

// The probe's script and loop outlive the run.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters)
Task<> run(TaskContext context, Script& script, LoopExecutor& loop) {
  FeedbackSession& session = *script.session;
  auto& steps = script.steps;
  // The index is shared with the argument lambda below, which moves it on so that a step's
  // argument is not run as a step itself.
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const std::string step = steps[i];
    // With steps choose, none, submit and i at 0, this returns "none" and leaves i at 1, so the
    // loop goes on to submit. After the last step it returns nothing and leaves i alone.
    const auto argument = [&]() -> std::optional<std::string> {
      if (i + 1 >= steps.size()) return std::nullopt;
      return steps[++i];
    };
    Json line{{"step", step}};
    if (step == "choose") {
      const auto share = argument();
      // A missing argument and an unknown word both end as an empty choice and share one error
      // line.
      const auto choice = share ? parseShare(*share) : std::nullopt;
      if (!choice) {
        print({{"step", step}, {"error", "choose usage,diagnostics|none"}});
        script.status = 2;
        // Leaves the for loop, so the remaining steps are dropped, but loop.stop() below is still
        // reached.
        break;
      }
      session.setPreferences(*choice);
      // Waits before reading, so that the line reports what the session holds and has published
      // after the change rather than an intermediate state.
      auto waiting = settled(context, session);
      co_await waiting;
      line["usage"] = session.preferences().usage;
      line["diagnostics"] = session.preferences().diagnostics;
      line["collectionStatus"] = session.collectionStatus.get();
    } else if (step == "submit") {
      std::vector<FeedbackAttachment> attachments{FeedbackAttachment::text("first attachment"),
                                                  FeedbackAttachment::text("second attachment")};
      auto sending = session.submit(FeedbackReport::Category::bug, "The export stops halfway", "",
                                    std::move(attachments), false);
      const bool sent = co_await sending;
      line["submitted"] = sent;
      line["status"] = session.status.get();
      line["pending"] = session.pending.get().size();
    } else if (step == "flush") {
      // Flushes before refreshing, so the queue description is taken after the delivery attempt.
      auto flushing = session.flushCollection();
      co_await flushing;
      auto refreshing = session.refreshQueueStatus();
      co_await refreshing;
      line["queue"] = session.queueStatusDescription();
      line["deletionPending"] = session.deletionPending.get();
    } else if (step == "surveys") {
      auto fetching = session.fetchSurveys();
      const auto surveys = co_await fetching;
      Json ids = Json::array();
      for (const auto& survey : surveys) ids.push_back(survey.id);
      line["surveys"] = ids;
      // Cleared first, so an empty reply does not leave a survey from an earlier fetch for
      // survey-shown to use.
      script.survey.reset();
      if (!surveys.empty()) script.survey = surveys.front();
    } else if (step == "survey-shown") {
      if (!script.survey) {
        print({{"step", step}, {"error", "no survey was fetched"}});
        script.status = 1;
        break;
      }
      session.surveyShown(*script.survey);
      auto waiting = settled(context, session);
      co_await waiting;
      line["survey"] = script.survey->id;
      line["collectionStatus"] = session.collectionStatus.get();
    } else if (step == "promos") {
      auto fetching = session.fetchPromos();
      const auto panel = co_await fetching;
      // Without a panel the line still has both keys, with null and 0, which keeps its shape the
      // same for whoever compares it.
      line["panel"] = panel ? Json(panel->id) : Json(nullptr);
      line["items"] = panel ? panel->items.size() : 0;
    } else if (step == "export") {
      const auto file = argument();
      if (!file) {
        print({{"step", step}, {"error", "export FILE"}});
        script.status = 2;
        break;
      }
      auto exporting = session.exportInstallationData(*file);
      co_await exporting;
      line["privacyStatus"] = session.privacyStatus.get();
    } else if (step == "delete") {
      auto deleting = session.deleteInstallationData();
      co_await deleting;
      line["privacyStatus"] = session.privacyStatus.get();
      line["deletionPending"] = session.deletionPending.get();
      line["usage"] = session.preferences().usage;
    } else if (step == "stop") {
      // Does not end the script: steps listed after stop still run on the same session.
      auto stopping = session.stopAndPersist(5.0);
      co_await stopping;
    } else {
      print({{"step", step}, {"error", "unknown step"}});
      script.status = 2;
      break;
    }
    // Only a completed step gets here; a failing one has printed its own error line and left the
    // loop.
    print(line);
  }
  // Both the end of the script and a break arrive here. This is what lets loop->run() in session()
  // return.
  loop.stop();
}

}  // namespace

// Marks the choice as made even when no word switches anything on, so "none" is an answer and not
// an open question. Since "none" adds nothing, "usage,none" equals "usage".
std::optional<CollectionPreferences> parseShare(const std::string& share) {
  CollectionPreferences choice;
  choice.hasChosen = true;
  // For "usage,diagnostics", 17 characters long, the words start at 0 and 6, then start becomes 18
  // and the loop ends. The <= admits one empty word at the very end, as in "usage,", which is
  // ignored.
  for (std::size_t start = 0; start <= share.size();) {
    // Without a further comma find returns npos. Clamping it to the size matters because npos + 1
    // wraps to 0 and would start the scan over.
    const auto end = std::min(share.find(',', start), share.size());
    const std::string word = share.substr(start, end - start);
    if (word == "usage") {
      choice.usage = true;
    } else if (word == "diagnostics") {
      choice.diagnostics = true;
    } else if (!word.empty() && word != "none") {
      return std::nullopt;
    }
    start = end + 1;
  }
  return choice;
}

int session(const std::string& data, const std::string& endpoint, const std::string& key,
            std::vector<std::string> steps) {
  // Development overrides only: the bundle configures nothing, so the run depends on its arguments.
  const HostEnvironment host = HostEnvironment::withVariables({{"BEACONRY_URL", endpoint},
                                                               {"BEACONRY_PUBLIC_KEY", key},
                                                               {"BEACONRY_DATA_ROOT", data},
                                                               {"HOME", data + "/home"}});
  const MemoryBundleInfo bundle(Json::object(), "com.example.probe");
  auto loop = std::make_shared<LoopExecutor>();
  Script script;
  script.steps = std::move(steps);
  // Outlives the session and the script, whose blocking calls it runs.
  BlockingPool pool;
  // Owns the coroutine outside the posted function, because the script suspends and resumes long
  // after that function has returned.
  std::optional<Task<>> running;
  // Only queued here and run by loop->run() below, so the session is created on the loop. The
  // references it captures stay good because session() does not return before the loop has
  // stopped.
  loop->post([&] {
    // No lifecycle recorders and no device profile: the log stays the same from run to run.
    script.session = FeedbackSession::create(
        host, bundle, std::make_shared<MemoryDefaultsStore>(), loop, true, LifecycleOptions{}, std::nullopt,
        false,
        CollectionOptions{std::nullopt, SessionPolicy::perProcess(), false, false, DeviceProfileMode::off});
    if (!script.session->isConfigured()) {
      print({{"error", "the session is not configured"}});
      script.status = 2;
      loop->stop();
      return;
    }
    // The context carries plain pointers to the loop and the pool, so both have to outlast the
    // task.
    running.emplace(run(TaskContext{loop.get(), &pool, {}, std::nullopt}, script, *loop));
  });
  loop->run();
  // The task goes first, as its frame refers to the session and the script. The session is then
  // released by hand: pool is declared after script and would otherwise be destroyed before the
  // session.
  running.reset();
  script.session.reset();
  return script.status;
}

}  // namespace beaconry::probe
