// SplashScene: the launch splash's layers as plain values and its timeline as rows, evaluated at
// any scene time.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace zoetra {

// Every layer of the scene. The wall: `body` (panel and shadow), `clip` (rounded clip of the
// mortar), `mortar` and `fade` (the clip's radial mask). The mark and its shapes; `sprayMask`, the
// gradient that reveals the fill; `glint`, the light sweeping over the fill.
enum class SplashLayer : std::uint8_t {
  body,
  clip,
  mortar,
  fade,
  mark,
  outline,
  fill,
  highlights,
  sprayMask,
  glint
};
inline constexpr std::size_t kSplashLayerCount = 10;

// Scalar properties. Positions are layer centres in y-down coordinates: the wall's and the mark's
// in the window's, the spray mask's and the glint's in the mark's. `rotation` is in radians,
// clockwise on screen.
enum class SplashProperty : std::uint8_t { opacity, scale, rotation, x, y, width, height };
inline constexpr std::size_t kSplashPropertyCount = 7;

enum class SplashTiming : std::uint8_t {
  linear,
  easeOut,        // cubic bezier (0, 0, 0.58, 1)
  easeInEaseOut,  // (0.42, 0, 0.58, 1)
  grow,           // (0.3, 0, 0.1, 1)
  spring,         // the splash's pop spring, released at rest
};

// The eased progress at `fraction` (0...1 of the row's duration; for the spring, the fraction of its
// settling duration). A spring may pass 1.
double splashTimingProgress(SplashTiming timing, double fraction);

// `backwards` shows `from` before the row begins; `none` shows the model value then.
enum class SplashFill : std::uint8_t { none, backwards };

// One animated property. A transform that moves several properties at once is several rows under
// one key. Times are seconds of scene time.
struct SplashRow {
  SplashLayer layer;
  QString key;
  SplashProperty property;
  double from = 0;
  double to = 0;
  double begin = 0;
  double duration = 0;
  SplashTiming timing = SplashTiming::linear;
  SplashFill fill = SplashFill::none;

  friend bool operator==(const SplashRow&, const SplashRow&) = default;
};

// Values, main thread. The model values hold when no row applies; rows added later override rows
// added earlier for the same property while both apply. A row only applies within [begin, begin +
// duration), plus before it with the backwards fill: after its end the model value shows again.
class SplashScene {
 public:
  struct State {
    std::array<std::array<double, kSplashPropertyCount>, kSplashLayerCount> values{};
    double operator()(SplashLayer layer, SplashProperty property) const {
      return values[static_cast<std::size_t>(layer)][static_cast<std::size_t>(property)];
    }
    double& operator()(SplashLayer layer, SplashProperty property) {
      return values[static_cast<std::size_t>(layer)][static_cast<std::size_t>(property)];
    }
  };

  // Every layer at opacity 1 and scale 1, unrotated, at the origin, without size.
  SplashScene();

  double model(SplashLayer layer, SplashProperty property) const { return model_(layer, property); }
  void setModel(SplashLayer layer, SplashProperty property, double value);

  void add(SplashRow row);
  // Removes every row of `layer` under `key`.
  void remove(SplashLayer layer, const QString& key);
  // Removes every row of `layer`.
  void removeAll(SplashLayer layer);
  const std::vector<SplashRow>& rows() const { return rows_; }

  State stateAt(double time) const;
  // Whether some row has not yet ended at `time`: the scene still changes after it.
  bool animating(double time) const;

  // The scene clock: seconds since the start, or the frozen time for ever.
  void start(double now) { begin_ = now; }
  void freeze(double time) { frozen_ = time; }
  // Lets a frozen clock run on from its frozen time.
  void thaw(double now) {
    if (frozen_) begin_ = now - *std::exchange(frozen_, std::nullopt);
  }
  std::optional<double> frozenAt() const { return frozen_; }
  // `now` is the same monotonic seconds given to start().
  double time(double now) const { return frozen_ ? *frozen_ : now - begin_; }

  // Monotonic seconds shared by every scene: a steady clock unless a test gives another source
  // and returns the source it replaces). Main thread.
  static double monotonicNow();
  static std::function<double()> setMonotonicSource(std::function<double()> source);
  // The time of this scene now.
  double now() const { return time(monotonicNow()); }

  // Called after every change of a model value or the rows, so that a view can repaint.
  void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }
  // For changes of what the values are drawn with (colours, shapes).
  void touch() const { changed(); }

 private:
  void changed() const;

  State model_;
  std::vector<SplashRow> rows_;
  double begin_ = 0;
  std::optional<double> frozen_;
  std::function<void()> onChange_;
};

}  // namespace zoetra
