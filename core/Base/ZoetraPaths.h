// Where the application keeps its data and caches: the layout resolved once per process, and the
// folder creation every user of those folders goes through.
#pragma once

#include <QLoggingCategory>
#include <QString>
#include <stdexcept>

#include "Base/Environment.h"
#include "Base/PlatformError.h"

namespace zoetra {

namespace ZoetraPaths {

// The application's identifier: the subsystem of its log categories and the base of the names
// derived from it (settings files, old data folders).
inline constexpr char bundleIdentifier[] = "com.virovadivirur.zoetra";
// The name of the application's folder inside the maker's home folder.
inline constexpr char appName[] = "zoetra";

// The one way resolving a layout fails: a variable that must hold an absolute path does not.
class PathError : public std::runtime_error, public ReportableError {
 public:
  PathError(QString variable, QString value);
  const QString& variable() const { return variable_; }
  const QString& value() const { return value_; }
  // `VARIABLE must be an absolute path, not "value"`.
  QString description() const;
  QString userText() const override { return description(); }
  PlatformError platformError() const override { return {QStringLiteral("paths"), 0}; }

 private:
  QString variable_;
  QString value_;
};

// The resolved folders, all absolute except a relative automation root, none with a trailing "/".
struct Layout {
  QString home;     // the maker's home folder
  QString appData;  // this application's folder inside `home`
  QString data;
  QString caches;
  bool isEvidenceRoot = false;  // data and caches redirected by ZOETRA_DATA_ROOT

  // Pure resolution from an environment and the user's home folder; touches no file. Throws
  // PathError for a non-empty VIROVADIVIRUR_HOME that does not begin with "/".
  static Layout resolve(const Environment& environment, const QString& homeDirectory);

  friend bool operator==(const Layout&, const Layout&) = default;
};

// The process's layout, resolved on first use from the process environment and $HOME under a
// once-only guard; safe from any thread. An unresolvable layout ends the process with a fatal
// message, since nothing runs without one.
const Layout& layout();

// ensure(layout().data) and ensure(layout().caches).
QString dataRoot();
QString caches();

// Creates `folder` and its missing parents with permissions 0700 and returns it unchanged. Errors
// are ignored (an existing folder keeps its permissions): the caller's own file operation reports
// a folder that could not be made. Safe from any thread.
QString ensure(const QString& folder);

}  // namespace ZoetraPaths

Q_DECLARE_LOGGING_CATEGORY(lcPaths)

}  // namespace zoetra
