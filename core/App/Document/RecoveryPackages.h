// RecoveryPackages: the folder where edited untitled projects are written when the process is
// ended from outside (a signal, the session's end), and the list of them the next launch reopens.
#pragma once

#include <QList>
#include <QString>
#include <QUrl>

namespace zoetra {

// Main thread only. Each instance works in one folder.
class RecoveryPackages {
 public:
  // "Recovery" in the data folder; `folder` replaces it (for tests).
  explicit RecoveryPackages(QString folder = {});

  const QString& folder() const { return folder_; }

  // A package location for a document titled `name` that neither an existing item nor one of
  // `taken` holds: "name.zoetra", else "name 2.zoetra" and onwards. Makes the folder. The name's
  // "/" become "-".
  QUrl freshPackage(const QString& name, const QList<QUrl>& taken = {}) const;

  // Records the packages the next launch reopens, replacing any earlier record; an empty list
  // removes it. Throws std::system_error when the record cannot be written.
  void noteForReopening(const QList<QUrl>& packages) const;

  // The recorded packages that still exist, in recorded order; the record is removed, so each
  // is reopened once. A damaged record gives nothing.
  QList<QUrl> takeForReopening() const;

 private:
  QString recordPath() const;

  QString folder_;
};

}  // namespace zoetra
