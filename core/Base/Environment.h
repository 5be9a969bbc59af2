// The process environment as a plain map, so that every choice made from it can be tested with a
// map of its own.
#pragma once

#include <QString>
#include <map>
#include <optional>

namespace zoetra {

using Environment = std::map<QString, QString>;

// A snapshot of the process environment taken now; names and values decoded from the locale.
Environment processEnvironment();

// The variable's value, or an empty text when it is unset: for the variables where an empty value
// counts as unset.
QString environmentValue(const Environment& environment, const QString& name);

// One variable of the process environment read now, absent when unset: for code that reads a single
// switch and has no map to be handed.
std::optional<QString> processVariable(const QString& name);

// processVariable's value, or an empty text when it is unset.
QString processValue(const QString& name);

}  // namespace zoetra
