// newID: short random identifiers for new project objects.
#pragma once

#include <QString>
#include <QStringView>

namespace zoetra {

// `prefix` followed by the first 8 hexadecimal digits, lower case, of a new random UUID
// ("a" + "3f09c2d1"). Thread-safe.
QString newID(QStringView prefix);

}  // namespace zoetra
