// Resolving the data layout and creating its folders.
#include "Base/ZoetraPaths.h"

#include <QDir>

#include "Base/FolderOps.h"

namespace zoetra {

Q_LOGGING_CATEGORY(lcPaths, "com.virovadivirur.zoetra.paths")

namespace ZoetraPaths {
namespace {

const QString kHomeVariable = QStringLiteral("VIROVADIVIRUR_HOME");
const QString kDataRootVariable = QStringLiteral("ZOETRA_DATA_ROOT");

// Turns a PathError into the end of the process. qFatal does not return, which is why the catch
// block has no return value.
Layout resolveProcessLayout() {
  try {
    return Layout::resolve(processEnvironment(), QDir::homePath());
  } catch (const PathError& error) {
    // Kept in a variable because both calls below use the pointer into its bytes.
    const QByteArray description = error.description().toUtf8();
    qCCritical(lcPaths, "%s", description.constData());
    qFatal("Zoetra can't resolve its data folder: %s", description.constData());
  }
}

}  // namespace

// The base class is initialised before the members, so the message is built while `variable` and
// `value` still hold their text; the moves come after.
PathError::PathError(QString variable, QString value)
    : std::runtime_error(
          QStringLiteral("%1 must be an absolute path, not \"%2\"").arg(variable, value).toStdString()),
      variable_(std::move(variable)),
      value_(std::move(value)) {}

// toStdString() stored the message as UTF-8 and fromStdString() reads UTF-8, so non-ASCII paths
// survive the round trip.
QString PathError::description() const { return QString::fromStdString(what()); }

Layout Layout::resolve(const Environment& environment, const QString& homeDirectory) {
  Layout layout;
  // Checked before the automation root is looked at, so a relative value here throws even when
  // ZOETRA_DATA_ROOT is set.
  const QString makerHome = environmentValue(environment, kHomeVariable);
  if (makerHome.isEmpty()) {
    layout.home = folders::joined(homeDirectory, QStringLiteral(".virovadivirur"));
  } else if (!makerHome.startsWith(u'/')) {
    throw PathError(kHomeVariable, makerHome);
  } else {
    // Removes doubled and trailing slashes and resolves "..": "/srv//maker/" becomes "/srv/maker".
    layout.home = QDir::cleanPath(makerHome);
  }
  layout.appData = folders::joined(layout.home, QLatin1String(appName));

  // The automation root is taken as written: a relative root stays relative to the current folder.
  const QString root = environmentValue(environment, kDataRootVariable);
  // Redirects data and caches alone; `home` and `appData` keep the values found above.
  if (!root.isEmpty()) {
    layout.data = folders::joined(root, QStringLiteral("Application Support"));
    layout.caches = folders::joined(root, QStringLiteral("Caches"));
    layout.isEvidenceRoot = true;
  } else {
    layout.data = folders::joined(layout.appData, QStringLiteral("data"));
    layout.caches = folders::joined(layout.appData, QStringLiteral("cache"));
  }
  return layout;
}

const Layout& layout() {
  static const Layout resolved = resolveProcessLayout();
  return resolved;
}

// The folder is made on every call, so one deleted while the process runs comes back at the next
// call.
QString dataRoot() { return ensure(layout().data); }

QString caches() { return ensure(layout().caches); }

QString ensure(const QString& folder) {
  folders::makeFolders(folder, 0700);
  return folder;
}

}  // namespace ZoetraPaths
}  // namespace zoetra
