// ExportPhase: where a running export stands, as a share of the whole and a line of text.
#pragma once

#include <QString>
#include <cstdint>
#include <variant>

#include "Engine/GIFEncoderSession.h"

namespace zoetra {

// Either frames being rendered or the GIF encoder working through one of its stages. A plain value:
// exporters make phases on their own threads and hand them to their caller's progress function.
class ExportPhase {
 public:
  struct Rendering {
    int64_t done = 0;
    int64_t total = 0;
    friend bool operator==(const Rendering&, const Rendering&) = default;
  };
  struct Encoding {
    EncodeStage stage = EncodeStage::analyzing;
    int64_t done = 0;
    int64_t total = 0;
    friend bool operator==(const Encoding&, const Encoding&) = default;
  };

  static ExportPhase rendering(int64_t done, int64_t total) { return ExportPhase(Rendering{done, total}); }
  static ExportPhase encoding(EncodeStage stage, int64_t done, int64_t total) {
    return ExportPhase(Encoding{stage, done, total});
  }

  // Rendering takes the first 70 % of the bar, the encoder's stages the rest. A total of 0 or less
  // counts as 1; the value is not clamped, so a caller that reports done > total overshoots.
  double fraction() const;
  // The text beside the progress bar ("Rendering frame 3 of 10", "Compressing frames").
  QString title() const;

  const std::variant<Rendering, Encoding>& value() const { return value_; }

  friend bool operator==(const ExportPhase&, const ExportPhase&) = default;

 private:
  explicit ExportPhase(std::variant<Rendering, Encoding> value) : value_(value) {}
  std::variant<Rendering, Encoding> value_;
};

}  // namespace zoetra
