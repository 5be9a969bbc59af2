// The application's side of the SDK: the process's sessions and their start. What is forwarded to them
// is in BeaconryIntegration.cpp.
#include "Beaconry/ZoetraBeaconry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <nlohmann/json.hpp>

#include "App/Shell/ZoetraPreferences.h"
#include "Base/JsonText.h"
#include "Base/ZoetraDefaults.h"
#include "Base/ZoetraPaths.h"
#include "Beaconry/QtMainExecutor.h"
#include "Beaconry/SdkDefaults.h"
#include "Beaconry/SdkFeedbackModel.h"
#include "Beaconry/SdkSession.h"
#include "Host/BundleInfo.h"
#include "LaunchServices.h"
#include "ModelCatalog/ModelStore.h"
#include "Updates/StandardUpdater.h"

namespace zoetra {

namespace ZoetraBeaconry {

namespace {

std::function<void()>& quitPath() {
  static std::function<void()> quit;
  return quit;
}

// The bundle's metadata: Info.json beside the executable when there is one; a build without it has
// no SDK or update configuration.
const beaconry::BundleInfo& mainBundle() {
  static const beaconry::MemoryBundleInfo bundle = [] {
    nlohmann::json values = nlohmann::json::object();
    QFile file(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Info.json")));
    if (file.open(QIODevice::ReadOnly) && file.size() <= 1 << 20) {
      auto parsed = parseJsonOrDiscarded(file.readAll());
      if (parsed.is_object()) values = std::move(parsed);
    }
    return beaconry::MemoryBundleInfo(std::move(values), ZoetraPaths::bundleIdentifier);
  }();
  return bundle;
}

SdkDefaults& standardDefaults() {
  // The SDK's keys live in the standard domain, never in a test suite.
  static SdkDefaults defaults(ZoetraDefaults::standard());
  return defaults;
}

// The SDK session shares the process's defaults and executor, which live until the process ends.
template <class T>
std::shared_ptr<T> processLong(T& value) {
  return std::shared_ptr<T>(std::shared_ptr<void>(), &value);
}

}  // namespace

bool reporting() {
  static const bool allowed = ZoetraEventSink::allowed(processEnvironment());
  return allowed;
}

SdkFolder sdkFolder(const Environment& environment, const std::filesystem::path& home) {
  const QString root = environmentValue(environment, QStringLiteral("ZOETRA_DATA_ROOT"));
  if (root.startsWith(QLatin1Char('/')))
    return {std::filesystem::path(root.toStdString()) / "beaconry", false};
  beaconry::ModelStore::Environment variables;
  for (const auto& [name, value] : environment) variables.emplace(name.toStdString(), value.toStdString());
  try {
    const beaconry::ModelStore store(std::nullopt, variables, home);
    const std::filesystem::path folder = store.appDataDirectory("zoetra", std::nullopt) / "beaconry";
    return {folder, environmentValue(environment, QStringLiteral("VIROVADIVIRUR_HOME")).isEmpty()};
  } catch (const beaconry::ModelStoreError&) {
    // No folder of ours: the SDK keeps its records in its own default folder instead.
    return {};
  }
}

SdkFolder sdkFolder() { return sdkFolder(processEnvironment(), QDir::homePath().toStdString()); }

beaconry::CollectionPreferences defaultPreferences() {
  return beaconry::CollectionPreferences{
      .usage = true, .diagnostics = true, .automaticUpdates = false, .hasChosen = true};
}

SessionFactory& sessionFactory() {
  static SessionFactory factory =
      sdkSessionFactory(mainBundle(), processLong<beaconry::DefaultsStore>(standardDefaults()),
                        processLong<beaconry::MainExecutor>(QtMainExecutor::main()));
  return factory;
}

BeaconrySession& session() {
  static const std::unique_ptr<BeaconrySession> made = []() -> std::unique_ptr<BeaconrySession> {
    if (const SessionFactory& factory = sessionFactory()) {
      if (auto made = factory(sdkFolder())) return made;
    }
    return std::make_unique<UnconfiguredSession>(defaultPreferences());
  }();
  return *made;
}

FeedbackSessionModel& feedbackModel() {
  static const std::unique_ptr<FeedbackSessionModel> made = []() -> std::unique_ptr<FeedbackSessionModel> {
    BeaconrySession& made = session();
    if (auto* sdk = dynamic_cast<SdkSession*>(&made))
      return std::make_unique<SdkFeedbackModel>(sdk->sdk(), sdk->executor());
    auto context =
        beaconry::FeedbackSession::applicationContext(mainBundle(), beaconry::HostEnvironment::process());
    if (auto* standIn = dynamic_cast<UnconfiguredSession*>(&made))
      return std::make_unique<UnconfiguredFeedbackModel>(*standIn, std::move(context));
    // A session of a factory of its own offers no feedback of ours: the views see the choice it
    // had when the model was made.
    static UnconfiguredSession detached(made.preferences());
    return std::make_unique<UnconfiguredFeedbackModel>(detached, std::move(context));
  }();
  return *made;
}

beaconry::UpdateSession& updates() {
  static beaconry::UpdateSession made = [] {
    const beaconry::BundleInfo& bundle = mainBundle();
    beaconry::UpdaterOptions options;
    options.executor = &QtMainExecutor::main();
    options.defaults = &standardDefaults();
    options.runningBuild =
        bundle.string("CFBundleVersion").value_or(QCoreApplication::applicationVersion().toStdString());
    options.systemVersion = beaconry::UpdatePlatform::systemVersion("/").value_or("");
    options.publicKey = bundle.string(beaconry::updatePublicKeyEntry);
    options.quit = [] {
      if (quitPath()) quitPath()();
    };
    return beaconry::UpdateSession(beaconry::UpdateConfiguration::bundled(bundle, false), standardDefaults(),
                                   QtMainExecutor::main(),
                                   beaconry::standardUpdaterFactory(std::move(options)));
  }();
  return made;
}

BeaconryIntegration& integration() {
  static BeaconryIntegration made(session(), feedbackModel(), updates(), ZoetraEventSink::shared(),
                                  QtMainExecutor::main());
  return made;
}

void start(const QDateTime&) {
  const bool alreadyInUse = ZoetraPreferences::shared().onboardingCompleted();
  if (!reporting()) {
    // Nothing of the SDK is made in a run without reporting.
    ZoetraEventSink::shared().adoptExisting(alreadyInUse);
    return;
  }
  integration().start(processEnvironment(), alreadyInUse);
}

void install(LaunchServices& services, std::function<void()> quit) {
  quitPath() = std::move(quit);
  services.startReporting = [](const QDateTime& launched) { start(launched); };
  services.persistUpdateObservations = [](std::function<void()> done) {
    updates().persistObservations(std::move(done));
  };
  services.stopSession = [](std::function<void()> done) { session().stop(std::move(done)); };
}

}  // namespace ZoetraBeaconry

}  // namespace zoetra
