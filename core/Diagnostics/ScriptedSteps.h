// The harness's scripted document steps: edits and arrangements of the first ready document that a
// launch's environment asks for, and the small readers of their values.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "Base/Environment.h"
#include "Engine/SnapshotEnum.h"

namespace zoetra {

class DocumentWindowModel;

namespace ZoetraEvidenceHarness {

// Seconds on the project timeline as flicks: a finite decimal number whose flicks fit 64 bits;
// nothing otherwise ("nan", "1e300", " 2.5").
std::optional<std::int64_t> secondsValue(const QString& value);
// Pieces between commas, empty ones dropped and nothing trimmed.
QStringList commaList(const QString& value);
// The readable numbers of a comma list when there are exactly `count` of them.
std::optional<std::vector<double>> numberList(const QString& value, std::size_t count);
// A whole number: an optional sign and digits only ("+2", "-1"); nothing otherwise ("2.0", "").
std::optional<std::int64_t> clipIndex(const QString& value);
// The project enumeration's case of exactly that snake-case name.
template <class E>
std::optional<E> named(const QString& value) {
  return snapshot::fromRawValue<E>(value.toStdString());
}

// Whether the environment starts the scripted steps at launch.
bool requestsScriptedSteps(const Environment& environment);

// How step 15 measures the document; the harness's own measure() by default.
using Measurement = std::function<QCoro::Task<>(QString scenario, DocumentWindowModel& model, QUrl output)>;

// Waits for the first ready document (600 scans 50 ms apart), then runs the steps on it; nothing
// when none becomes ready. Main thread.
QCoro::Task<> runScriptedSteps(Environment environment, Measurement measure = {});
// The steps themselves on `model`, in order, each only when its variable is present and usable. Ends
// after the measurement of step 15 when there is one.
QCoro::Task<> runSteps(DocumentWindowModel& model, Environment environment, Measurement measure = {});

}  // namespace ZoetraEvidenceHarness
}  // namespace zoetra
