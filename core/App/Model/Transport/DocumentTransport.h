// DocumentTransport: a document window's playhead, playing, auto-key and export range, and the small
// host it is handed in place of the window.
#pragma once

#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "App/Model/Transport/PlayheadClock.h"
#include "App/Model/Transport/TransportSlice.h"
#include "Engine/ProjectSnapshot.h"
#include "Media/MediaAsset.h"

namespace zoetra {

class DocumentPreview;

// What the transport needs of its document window. The window outlives the transport it hands this.
class TransportHost {
 public:
  virtual ~TransportHost() = default;

  // The published project; none before one is shown.
  virtual const std::optional<ProjectSnapshot>& snapshot() const = 0;
  // A project is shown and takes playback.
  virtual bool isReady() const = 0;
  virtual const std::map<QString, MediaAsset>& media() const = 0;
  virtual DocumentPreview& preview() const = 0;
  // Playback is not shown over a crop being edited.
  virtual void leaveCropping() = 0;
  virtual void revealPlayhead() = 0;
  // The export range as one edit with its undo step.
  virtual void writeRange(std::int64_t start, std::int64_t end) = 0;
  virtual void note(const ZoetraEvent& event) = 0;
};

// Owns the transport's published state; views hold it as TransportSlice or TransportReader, which
// reach no setter. Main thread only. The setters below are the window's and its parts'.
class DocumentTransport final : public TransportSlice {
 public:
  explicit DocumentTransport(std::unique_ptr<TransportHost> host, QObject* parent = nullptr);
  ~DocumentTransport() override;

  PlayheadClock& clock() const override { return clock_; }
  std::int64_t playhead() const override { return clock_.time(); }
  bool isPlaying() const override { return isPlaying_; }
  bool autoKey() const override { return autoKey_; }
  std::int64_t duration() const override;
  std::optional<std::int64_t> rangeStart() const override;
  std::optional<std::int64_t> rangeEnd() const override;
  std::int64_t frameStep() const override;

  void togglePlay() override;
  void play() override;
  void pause() override;
  void shuttle(int direction) override;
  void seek(std::int64_t time) override;
  void step(std::int64_t frames) override;
  void goToStart() override;
  void goToEnd() override;
  void announce(const QString& text) override;
  void setStart() override;
  void setEnd() override;
  void setRange(std::int64_t start, std::int64_t end) override;
  // Notes the change of state; signals on every call.
  void setAutoKey(bool on) override;
  void note(const ZoetraEvent& event) override;

  // Signals on every assignment, also of an equal value; the preview is the caller's.
  void setPlaying(bool playing);
  // Stores and ticks only a different time.
  void setPlayhead(std::int64_t time);

 private:
  std::unique_ptr<TransportHost> host_;
  // The clock is handed out for observing, so reading the transport still lets a view connect to it.
  mutable PlayheadClock clock_;
  bool isPlaying_ = false;
  bool autoKey_ = false;
};

}  // namespace zoetra
