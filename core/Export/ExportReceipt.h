// ExportReceipt: the record of one finished export and the "last-export.json" file that keeps it.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

namespace zoetra {

// Filled by each exporter for what it wrote. A plain value, safe to copy between threads.
struct ExportReceipt {
  QString output;  // path of the written file, or the folder of a PNG sequence
  int64_t width = 0;
  int64_t height = 0;
  int64_t frames = 0;        // frames in the output
  int64_t uniqueFrames = 0;  // distinct images rendered for them
  uint64_t bytes = 0;
  int64_t paletteSize = 0;
  int64_t colors = 0;  // the project's colour count setting
  QString dither;      // the dither token
  int64_t loopCount = 0;
  std::vector<int64_t> delaysCs;  // every output frame's delay, in order
  bool spilled = false;           // the GIF encoder kept frames in its file on disk
  double msRender = 0;
  double msAnalyze = 0;
  double msPalette = 0;
  double msEncode = 0;
  double msWrite = 0;
  QString engineVersion;
  int64_t writtenFrames = 0;  // frame images written into the file; 0 when not known

  // The receipt as JSON: one object, 19 snake_case keys in ascending order, indented. Throws
  // std::invalid_argument for a duration that is not a finite number, which JSON cannot hold.
  QByteArray encoded() const;
  // encoded() written atomically at `path`: a complete new file or the old one unchanged. Missing
  // folders are not created. Throws the encoding error or std::system_error. Any thread.
  void write(const QString& path) const;

  // Reads encoded() text back. Every key is required with its type: integers integral and within
  // their field's range ("bytes" not negative), durations any number, strings, a Boolean, an array
  // of integers; unknown keys are ignored. Anything else throws std::system_error of
  // FileError::corruptData naming the key.
  static ExportReceipt decode(const QByteArray& json);

  friend bool operator==(const ExportReceipt&, const ExportReceipt&) = default;
};

}  // namespace zoetra
