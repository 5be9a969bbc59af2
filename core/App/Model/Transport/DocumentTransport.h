// DocumentTransport: a document window's playhead, playing, auto-key and export range.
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

class PartHost;
class DocumentPreview;

// Owns the transport's published state; views hold it as TransportSlice or TransportReader, which
// reach no setter. Main thread only. The setters below are the window's and its parts'.
class DocumentTransport final : public TransportSlice {
 public:
  explicit DocumentTransport(PartHost& host, QObject* parent = nullptr);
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
  PartHost& host_;
  // The clock is handed out for observing, so reading the transport still lets a view connect to it.
  mutable PlayheadClock clock_;
  bool isPlaying_ = false;
  bool autoKey_ = false;
};

}  // namespace zoetra
