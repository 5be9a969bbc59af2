// Reading the process environment into a map.
#include "App/Shell/Environment.h"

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

}  // namespace zoetra
