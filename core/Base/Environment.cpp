// Reading the process environment into a map.
#include "Base/Environment.h"

#include <QProcessEnvironment>

namespace zoetra {

Environment processEnvironment() {
  Environment result;
  const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
  for (const QString& name : system.keys()) result.emplace(name, system.value(name));
  return result;
}

QString environmentValue(const Environment& environment, const QString& name) {
  const auto found = environment.find(name);
  return found == environment.end() ? QString() : found->second;
}

std::optional<QString> processVariable(const QString& name) {
  const QByteArray key = name.toLocal8Bit();
  if (!qEnvironmentVariableIsSet(key.constData())) return std::nullopt;
  return qEnvironmentVariable(key.constData());
}

QString processValue(const QString& name) { return processVariable(name).value_or(QString()); }

}  // namespace zoetra
