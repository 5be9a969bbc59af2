// abbreviateHome: a path as people read it, the home folder written as "~".
#pragma once

#include <QString>

namespace zoetra {

// `path` with a leading home folder ("/home/ann" or "/home/ann/...") replaced by "~"; any other
// path, and a folder that only starts with the home folder's name ("/home/anna"), unchanged.
// `home` defaults to the process's home folder. Any thread.
QString abbreviateHome(const QString& path, const QString& home = {});

}  // namespace zoetra
