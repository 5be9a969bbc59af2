// The transport part as the window hands it out and hosts it, and output and frame edits of a
// document window.
#include <algorithm>

#include "App/Model/Frames/DocumentOutputFrames.h"
#include "App/Model/Transport/DocumentTransport.h"
#include "App/Model/Window/DocumentWindowModel.h"

namespace zoetra {

// The window passes itself to the transport as its host, so it has to outlive the part. The
// transport is the receiver of the connection, which Qt therefore drops when the transport is
// destroyed.
std::unique_ptr<DocumentTransport> DocumentWindowModel::makeTransport() {
  auto transport = std::make_unique<DocumentTransport>(static_cast<PartHost&>(*this));
  connect(this, &DocumentWindowProperties::snapshotChanged, transport.get(), &TransportReader::rangeChanged);
  return transport;
}

// --- Transport: the part itself, and the owner's writes to its state ---

TransportSlice& DocumentWindowModel::transport() const { return *transport_; }
void DocumentWindowModel::setPlayhead(std::int64_t time) { transport_->setPlayhead(time); }
void DocumentWindowModel::setIsPlaying(bool playing) { transport_->setPlaying(playing); }
std::int64_t DocumentWindowModel::playhead() const { return transport_->playhead(); }
std::int64_t DocumentWindowModel::duration() const { return transport_->duration(); }
void DocumentWindowModel::seek(std::int64_t time) { transport_->seek(time); }
void DocumentWindowModel::announce(const QString& text) { transport_->announce(text); }
void DocumentWindowModel::writeRange(std::int64_t start, std::int64_t end) {
  // Both ends go in one operation, so the range changes as a single edit and never passes through
  // a state with only one end moved.
  setOutput({{"range_start", start}, {"range_end", end}});
}

// --- Output and frame edits ---

void DocumentWindowModel::setOutput(const nlohmann::json& fields) {
  // Anything but an object counts as no fields, since the keys below can only be added to an
  // object.
  nlohmann::json op = fields.is_object() ? fields : nlohmann::json::object();
  std::optional<QString> title;
  QStringList keys;
  // A JSON object keeps its keys sorted.
  for (const auto& [key, value] : op.items()) {
    // Collects each key for the edit's key, while the title comes from the first key in sorted
    // order that has a name. A range write gives "output:range_end,range_start", whichever end the
    // caller listed first.
    keys.push_back(QString::fromStdString(key));
    if (const auto named = fieldNames().find(key); !title && named != fieldNames().end())
      title = named->second;
  }
  // Added after the loop, so "op" itself is not among the collected keys.
  op["op"] = "output.set";
  apply(op, QStringLiteral("Change ") + title.value_or(QStringLiteral("Settings")),
        QStringLiteral("output:") + keys.join(QLatin1Char(',')));
}

void DocumentWindowModel::editFrames(const std::vector<std::int64_t>& times, const nlohmann::json& fields,
                                     const QString& actionName) {
  // No times means no edit: nothing is sent to apply.
  if (times.empty()) return;
  nlohmann::json op = fields.is_object() ? fields : nlohmann::json::object();
  // The operation's name and times are written last, so they replace fields of the same name from
  // the caller.
  op["op"] = "frames.set";
  op["times"] = times;
  apply(op, actionName);
}

void DocumentWindowModel::setOutput(const OutputFields& fields) { setOutput(fields.json()); }

void DocumentWindowModel::editSelectedFrames(const FrameFields& fields, const QString& actionName) {
  editSelectedFrames(fields.json(), actionName);
}

// Times are gathered from the current output frames, not from the selection directly, so a
// selected time that no longer has a frame is left out.
void DocumentWindowModel::editSelectedFrames(const nlohmann::json& fields, const QString& actionName) {
  std::vector<std::int64_t> times;
  for (const OutputFrameSummary& frame : outputFrames_->frames())
    if (frameSelection().count(frame.time)) times.push_back(frame.time);
  // A bounce lists a time twice; one entry per time is enough for the operation.
  std::sort(times.begin(), times.end());
  // Only neighbours are merged here, which is why the times are sorted first: 0, 40, 80, 40
  // becomes 0, 40, 40, 80 and then 0, 40, 80.
  times.erase(std::unique(times.begin(), times.end()), times.end());
  editFrames(times, fields, actionName);
}

// With no selected frame the list of times is empty, and editFrames sends nothing.
void DocumentWindowModel::dropSelectedFrames() {
  editSelectedFrames({{"drop", true}}, QStringLiteral("Drop Frames"));
}

// The operation carries no times, so it doesn't depend on which frames are selected.
void DocumentWindowModel::clearFrameEdits() {
  apply({{"op", "frames.clear"}}, QStringLiteral("Reset Frames"));
}

}  // namespace zoetra
