// SelectionReader: a document window's selection as its views read and follow it: the clips, the one
// in focus, the transition and the output frames.
#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <cstdint>
#include <optional>
#include <set>

namespace zoetra {

// Interface only: the window's selection part implements it, and nothing here writes the selection.
// Main thread only.
class SelectionReader : public QObject {
  Q_OBJECT

 public:
  // The clip in focus, whose sections the inspector shows; one of selectedClipIDs when any is.
  virtual const std::optional<QString>& selectedClipID() const = 0;
  virtual const QSet<QString>& selectedClipIDs() const = 0;
  virtual const std::optional<QString>& selectedTransitionID() const = 0;
  // Output frame times (flicks).
  virtual const std::set<std::int64_t>& frameSelection() const = 0;

 signals:
  void selectedClipIDChanged();
  void selectedClipIDsChanged();
  void selectedTransitionIDChanged();
  void frameSelectionChanged();

 protected:
  using QObject::QObject;
};

}  // namespace zoetra
