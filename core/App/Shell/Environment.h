// The process environment as a plain map, so that every choice made from it can be tested with a
// map of its own.
#pragma once

#include <QString>
#include <map>

namespace zoetra {

using Environment = std::map<QString, QString>;

// A snapshot of the process environment taken now; names and values decoded from the locale.
Environment processEnvironment();

// The variable's value, or an empty text when it is unset: for the variables where an empty value
// counts as unset.
QString environmentValue(const Environment& environment, const QString& name);

}  // namespace zoetra
