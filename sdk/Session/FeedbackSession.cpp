// The session's construction: configuration, data folder, clients, the saved choice and the first task.
#include "Session/FeedbackSession.h"

#include <utility>

#include "Host/BundleInfo.h"
#include "Identity/FileIdentityStore.h"
#include "Identity/KeychainIdentityStore.h"
#include "Identity/KeychainToFileStore.h"
#include "Models/ClientConfiguration.h"
#include "Support/Encoding.h"
#include "Transport/CurlSupport.h"

namespace beaconry {

namespace {

// Builds a feedback session from the host's environment, the bundle and the saved choice. setUp
// runs in one fixed direction: the settings give the data folder, folder and settings give the
// identity store and the two clients, and these go into the analytics, through whose chain the
// first task reaches the telemetry client. Without a usable endpoint and key both clients stay
// null, yet the analytics are still made, so the accessors that go through them work in an
// unconfigured session too.
bool attachesToEvents(DeviceProfileMode mode) {
  return mode == DeviceProfileMode::attachToEvents || mode == DeviceProfileMode::attachToEventsAndPerson;
}

// The hex digest becomes part of the keychain service names and the identity file name. Changing
// the joined text or its order would make identities already stored impossible to find.
std::string digestOf(const std::string& endpoint, const std::string& second) {
  const auto digest = sha256(endpoint + ":" + second);
  return hexEncode(digest);
}

}  // namespace

// The transport is declared before the client, so it is built before the client receives it and
// destroyed after the client is gone.
struct FeedbackSession::FeedbackHolder {
  URLSessionTransport transport;
  FeedbackClient client;
  FeedbackHolder(const ClientConfiguration& configuration, const std::filesystem::path& directory,
                 TransportSettings settings, const HostEnvironment& host)
      : transport(std::move(settings)),
        client(configuration, directory, transport, *host.clock, {}, *host.random) {}
};

// The settings as read: the environment wins when it may be read at all and has the variable (also
// when empty); the bundle counts only with a string.
struct FeedbackSession::Configuration {
  std::optional<std::string> endpoint;
  std::optional<std::string> publicKey;
  std::optional<std::string> environmentId;
  std::optional<std::string> dataRoot;

  static Configuration read(const HostEnvironment& host, const BundleInfo& bundle, bool overrides) {
    const auto setting = [&](const char* variable, std::string_view key) -> std::optional<std::string> {
      if (overrides && host.variable) {
        if (auto value = host.variable(variable)) return value;
      }
      if (key.empty()) return std::nullopt;
      return bundle.string(key);
    };
    Configuration read;
    read.endpoint = setting("BEACONRY_URL", "BeaconryURL");
    read.publicKey = setting("BEACONRY_PUBLIC_KEY", "BeaconryPublicKey");
    read.environmentId = setting("BEACONRY_ENVIRONMENT_ID", "BeaconryEnvironmentID");
    // The outer test is needed because `setting` falls through to the bundle: without it, a bundle
    // holding "BeaconryTestDataRoot" could redirect the data folder even with overrides off.
    if (overrides) read.dataRoot = setting("BEACONRY_DATA_ROOT", "BeaconryTestDataRoot");
    return read;
  }
};

std::shared_ptr<FeedbackSession> FeedbackSession::create(
    const HostEnvironment& host, const BundleInfo& bundle, std::shared_ptr<DefaultsStore> defaults,
    std::shared_ptr<MainExecutor> executor, bool allowDevelopmentOverrides, LifecycleOptions lifecycle,
    std::optional<std::filesystem::path> dataDirectory, bool migrateLegacyData, CollectionOptions options,
    SessionSeams seams) {
  // The constructor is private, so std::make_shared cannot call it. weak_from_this in setUp yields
  // a usable pointer only once this shared_ptr owns the object.
  std::shared_ptr<FeedbackSession> session(
      new FeedbackSession(host, std::move(defaults), std::move(executor), lifecycle, std::move(options)));
  // Two steps, so the analytics' hooks can hold the finished object weakly.
  session->setUp(bundle, allowDevelopmentOverrides, dataDirectory, migrateLegacyData, std::move(seams));
  return session;
}

// The host is kept by reference and its address is passed on to the analytics and the telemetry
// client, so it must outlive them all. The context set here only holds the place until setUp reads
// the bundle.
FeedbackSession::FeedbackSession(const HostEnvironment& host, std::shared_ptr<DefaultsStore> defaults,
                                 std::shared_ptr<MainExecutor> executor, LifecycleOptions lifecycle,
                                 CollectionOptions options)
    : host_(host),
      defaults_(std::move(defaults)),
      executor_(std::move(executor)),
      lifecycle_(lifecycle),
      options_(std::move(options)),
      startedAt_(host.clock->now()),
      context_("development", "0", AppContext::hostArchitecture(), AppContext::hostOsVersion(host.root)) {}

FeedbackSession::~FeedbackSession() = default;

AppContext FeedbackSession::applicationContext(const BundleInfo& bundle, const HostEnvironment& host) {
  return AppContext(bundle.string("CFBundleShortVersionString").value_or("development"),
                    bundle.string("CFBundleVersion").value_or("0"), AppContext::hostArchitecture(),
                    AppContext::hostOsVersion(host.root));
}

// The order of steps matters: the folder must be final before the identity file and the clients
// are built on it, and the choice must be in `preferences_` before the first task reads it.
void FeedbackSession::setUp(const BundleInfo& bundle, bool allowDevelopmentOverrides,
                            const std::optional<std::filesystem::path>& dataDirectory, bool migrateLegacyData,
                            SessionSeams seams) {
  context_ = applicationContext(bundle, host_);

  const auto configuration = Configuration::read(host_, bundle, allowDevelopmentOverrides);
  const std::string identifier = bundle.identifier().value_or(std::string(developmentIdentifier));

  // The data folder: a data root wins outright; else the wanted folder, its legacy entries moved in
  // when asked; else the default one.
  const auto defaultFolder = host_.dataHome / identifier / "Beaconry";
  if (configuration.dataRoot) {
    dataDirectory_ = std::filesystem::absolute(*configuration.dataRoot);
  } else if (dataDirectory) {
    // The default folder plays the legacy part here, so the result may still be that folder when
    // the move fails.
    dataDirectory_ = migrateLegacyData ? adoptDataDirectory(*dataDirectory, defaultFolder,
                                                            seams.files ? *seams.files : FileOps::system())
                                       : *dataDirectory;
  } else {
    dataDirectory_ = defaultFolder;
  }

  std::optional<ClientConfiguration> checked;
  if (configuration.endpoint && configuration.publicKey) {
    try {
      checked.emplace(*configuration.endpoint, *configuration.publicKey, allowDevelopmentOverrides);
    } catch (const std::exception&) {
      // An unusable configuration leaves the session unconfigured; nothing is reported.
    }
  }

  if (checked) {
    const std::string& endpoint = checked->endpoint();
    // Without an environment id the public key stands in, both digests cover the same
    // "endpoint:key" text and needsMigration is false. With the id "staging" the first covers
    // "endpoint:staging" instead, the digests differ and the key-based service name becomes the
    // legacy one.
    const std::string environmentId = configuration.environmentId.value_or(checked->publicKey());
    const std::string environmentDigest = digestOf(endpoint, environmentId);
    const std::string keyDigest = digestOf(endpoint, checked->publicKey());
    const std::string prefix = identifier + ".beaconry.";
    // The file takes the first 16 hex digits of the environment digest. Its "identity-" prefix,
    // like "installation-v1.id" below, is what holdsIdentity looks for, so renaming either means
    // changing that test as well.
    identityNames_ = {prefix + environmentDigest, prefix + keyDigest, environmentDigest != keyDigest,
                      dataDirectory_ / ("identity-" + environmentDigest.substr(0, 16) + ".json")};

    auto secrets =
        seams.secrets
            ? seams.secrets
            : std::make_shared<FileSecretItemStore>(host_.dataHome / std::string(keychainFolderName));
    auto keychain = std::make_shared<MigratingIdentityStore>(
        KeychainIdentityStore(secrets, identityNames_.primaryService),
        KeychainIdentityStore(secrets, identityNames_.legacyService), identityNames_.needsMigration);
    auto identities = std::make_shared<KeychainToFileStore>(FileIdentityStore(identityNames_.file), keychain,
                                                            dataDirectory_ / "installation-v1.id");

    // A copy, so that switching the header off does not reach the telemetry client's transport,
    // which is built from the same seam further down.
    TransportSettings feedbackSettings = seams.transport;
    feedbackSettings.sdkHeader = false;
    feedback_ = std::make_shared<FeedbackHolder>(*checked, dataDirectory_, feedbackSettings, host_);
    // This pointer addresses the client but shares ownership of the whole holder, so anyone who
    // keeps a copy also keeps the transport alive.
    client_ = std::shared_ptr<FeedbackClient>(feedback_, &feedback_->client);
    collector_ =
        std::make_shared<TelemetryClient>(*checked, dataDirectory_, std::move(identities),
                                          std::make_shared<URLSessionTransport>(seams.transport),
                                          TelemetryClient::Environment{host_.clock, host_.random, &host_});
    // Only the host part of the endpoint is shown as the destination; a missing or empty one gives
    // the fixed name.
    const auto host = urlPart(endpoint, CURLUPART_HOST);
    destination_ = host && !host->empty() ? *host : "Beaconry";
  } else {
    destination_ = std::string(notConfiguredText);
  }

  // The saved choice; one that does not decode counts as none and stays stored as it is.
  std::optional<CollectionPreferences> saved;
  if (defaults_) {
    if (const auto data = defaults_->data(preferencesKey)) {
      try {
        saved = decodePreferences(*data);
      } catch (const std::exception&) {
        // Kept stored as it is; the person is simply asked again.
      }
    }
  }
  // Only a choice that was read back clears `preferencesAreDefault`. Otherwise it keeps its
  // initial true, also when the application's options supply the preferences.
  if (saved) {
    preferences_.set(*saved);
    preferencesAreDefault.set(false);
  } else {
    preferences_.set(options_.defaultPreferences.value_or(CollectionPreferences{}));
  }

  // The session owns the analytics, so hooks holding it strongly would form a cycle and neither
  // would be freed. Once the session is gone, the preferences hook answers with a
  // default-constructed choice and the other two do nothing.
  const std::weak_ptr<FeedbackSession> weak = weak_from_this();
  AnalyticsSetup setup{
      .client = collector_,
      .context = context_,
      .options = options_,
      .lifecycle = lifecycle_,
      .dataDirectory = dataDirectory_,
      .executor = executor_,
      .clock = host_.clock,
      .random = host_.random,
      .draw = nullptr,
      .host = &host_,
      .gpuWorkingSetProbe = std::move(seams.gpuWorkingSetProbe),
      .diagnostics = seams.diagnostics,
      .hangDetection = {},
      .deviceRoot = host_.root,
      .launchedAt = host_.processStart.value_or(startedAt_),
      .defaults = defaults_,
      .activity = seams.activity,
      .rearmCrashes = std::move(seams.rearmCrashes),
      .preferences =
          [weak] {
            const auto self = weak.lock();
            return self ? self->preferences() : CollectionPreferences{};
          },
      .setCollectionStatus =
          [weak](const std::string& text) {
            if (const auto self = weak.lock()) self->collectionStatus.set(text);
          },
      .burstFlush =
          [weak] {
            if (const auto self = weak.lock()) self->scheduleBurstFlush();
          },
  };
  // Must exist before the first task, which takes both the device profile and the chain from it.
  analytics_ = std::make_shared<SessionAnalytics>(std::move(setup));
  startFirstCollectionTask();
}

void FeedbackSession::startFirstCollectionTask() {
  if (!collector_) return;
  std::optional<CollectionPreferences> choice;
  // Preferences not marked as chosen are not handed to the client, so a session still waiting for
  // an answer applies nothing here.
  if (preferences().hasChosen) choice = preferences();
  std::optional<PropertyMap> deviceProperties;
  if (attachesToEvents(options_.deviceProfile)) deviceProperties = deviceProfile().properties();
  // With neither a choice nor device properties no task is chained, and hasCollectionTask stays
  // false.
  if (!choice && !deviceProperties) return;

  hasCollectionTask_ = true;
  // The future is dropped: the work runs whatever becomes of it, and an error of apply is ignored.
  analytics_->chain().submit([choice, deviceProperties](TelemetryClient& client) {
    // The properties go first and outside the try block, so a failing apply cannot cost the client
    // its device properties. The task works on copies and holds no session, so it can still run
    // after the session is released.
    if (deviceProperties) client.setDeviceProperties(*deviceProperties);
    if (!choice) return;
    try {
      client.apply(*choice);
    } catch (const std::exception&) {
      // The session keeps the choice either way; the client is given it again at the next start.
    }
  });
}

void FeedbackSession::post(std::function<void()> work) { executor_->post(std::move(work)); }

void FeedbackSession::captureUsage(const std::string& name, PropertyMap properties, Date at) {
  analytics_->capture(name, std::move(properties), EventCategory::usage, at, 1.0);
}

// An unconfigured session has no telemetry client and therefore no identifier to give.
std::optional<std::string> FeedbackSession::installationIdentifier() {
  return collector_ ? collector_->installationIdentifier() : std::nullopt;
}

}  // namespace beaconry
