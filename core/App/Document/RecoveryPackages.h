// RecoveryPackages: the folders where edited untitled projects are written when the process is
// ended from outside (a signal, the session's end), and the packages in them the next launch reopens;
// recordings finished as the process ended are kept there for the next launch too.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <exception>
#include <functional>
#include <optional>

namespace zoetra {

// Main thread only. A package is held by the process that reserved or reopened it: a lock file
// beside it (".<name>.lock", locked with flock) says so to every other process, and the kernel lets
// go of it when the holder ends, however it ends. A package nobody holds is work left over from an
// earlier process, which the next launch reopens until the person saves it elsewhere or deletes it.
class RecoveryPackages {
 public:
  struct Reservation {
    QUrl package;
    qsizetype place = 0;  // index of the place it is in
  };

  // The places in order of preference, for a data folder that is read-only or full: "Recovery" in
  // the data folder, then in the caches folder, then in a folder of this profile's inside
  // /var/tmp/zoetra-<uid> (made only once work goes there) and inside the runtime folder, each of
  // those two only while it is this user's alone. `places` replaces them and `recordings` the folder of
  // recordings (for tests).
  explicit RecoveryPackages(QStringList places = {}, QString recordings = {});

  const QStringList& places() const { return places_; }

  // Reserves and holds a package folder for a document titled `name`, in the first place from
  // `firstPlace` on that can take one: "name.zoetra", else "name 2.zoetra" and onwards, made with
  // mkdir so that two processes ending together never get the same one. The name's "/" become "-".
  // Nothing when no place can take a folder.
  std::optional<Reservation> reserve(const QString& name, qsizetype firstPlace = 0) const;

  // Writes `package` and then calls `written` with what went wrong or nothing, before it returns or
  // later on the same thread.
  using Writer =
      std::function<void(const QUrl& package, std::function<void(const std::exception_ptr& error)> written)>;
  struct Keeping {
    // The work's name: its package's, and the one the lines on stderr give.
    QString name;
    Writer write;
    // The work's older package, which took no more writes: it goes once the new one is written, so
    // that no later launch offers both.
    std::optional<QUrl> replaced;
    // A refusal met before the places were tried (the work's own package's folder and why); also
    // the first refusal of a place, once keep() has met one.
    QString refusedIn;
    std::exception_ptr refusal;
    // Says where the work went even when the first place took it.
    bool sayWhere = false;
  };
  // What became of the work: the package it went into (none when no place took it), with the first
  // refusal met on the way.
  struct Kept {
    std::optional<Reservation> into;
    QString refusedIn;
    std::exception_ptr refusal;
  };
  // The one way work goes into the places: into a package reserved in the first place that takes a
  // package and its write; a package whose write fails goes, and the next place is tried. A write
  // failing with FileError::cancelled ends the walk. A line on stderr names each refusal, where the
  // work went when that was not simply the first place, or that no place took it. `done` runs once,
  // on the thread of the last write's completion.
  void keep(Keeping work, std::function<void(const Kept&)> done) const;

  // Every package in the places that holds a project and that no process holds, place by place
  // and in name order; this process holds each from now on.
  QList<QUrl> takeLeftOver() const;
  // What takeLeftOver left for a later launch: how many packages, and the places that hold them.
  struct Waiting {
    qsizetype count = 0;
    QStringList folders;
  };
  // The same for `most` of them only: first those written since a launch last took them, the most
  // recently written first, then the others, those taken longest ago first; so that launch after
  // launch takes the next ones. The others stay for a later launch, and `waiting` (when given) says
  // what stays. Packages without a project that no process holds are removed with their locks.
  QList<QUrl> takeLeftOver(qsizetype most, Waiting* waiting) const;

  // Keeps a movie finished as the process ended, which no window was left to show, for the next
  // launch to open: a link to it, "<movie's name>.recording", in the first place that takes one.
  // False when no place does.
  bool keepRecording(const QString& movie) const;

  // The movies kept by keepRecording that still exist in the recordings folder, place by place and
  // in name order; a link to any other file is removed unopened. Each is handed out once: its link
  // goes first, so that two launches together never both open it.
  QList<QUrl> takeLeftOverRecordings() const;

  // The work in `package` was saved elsewhere or deleted on purpose: the package and its lock go.
  // While another document reads the package's media (readMedia), only the project goes and the
  // media follow once the last reader is done. Does nothing for a package this process does not hold.
  static void discard(const QUrl& package);
  // Another document reads media from `package`, which this process holds, until doneReadingMedia.
  // Does nothing for a package this process does not hold.
  static void readMedia(const QUrl& package);
  static void doneReadingMedia(const QUrl& package);
  // The process is ending and every document that read a deleted package's media has been written
  // where its work goes, with media of its own: what those packages kept for them goes now.
  static void endReading();

  // Whether this process holds `package`.
  static bool holds(const QUrl& package);

 private:
  // Whether `place` can take work now: one inside madeOnUse_ once that folder is made and is this
  // user's alone.
  bool takes(const QString& place) const;

  QStringList places_;
  mutable QString recordings_;  // resolved on first use
  QString madeOnUse_;           // a root of places that did not exist yet when this was made
};

}  // namespace zoetra
