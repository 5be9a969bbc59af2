// ExportPhase fractions and titles.
#include "Export/ExportPhase.h"

#include <algorithm>

namespace zoetra {

namespace {

// Multiply first, divide second, so whole shares stay exact.
double share(double weight, int64_t done, int64_t total) {
  return weight * static_cast<double>(done) / static_cast<double>(std::max<int64_t>(total, 1));
}

struct Fraction {
  // Rendering 3 of 10 frames gives 0.7 * 3 / 10 = 0.21. When done reaches total the result is
  // 0.70, where analyzing takes over, so the bar does not jump back.
  double operator()(const ExportPhase::Rendering& r) const { return share(0.7, r.done, r.total); }
  double operator()(const ExportPhase::Encoding& e) const {
    switch (e.stage) {
      case EncodeStage::analyzing:
        return 0.70;
      case EncodeStage::palette:
        return 0.75;
      case EncodeStage::encoding:
        // This stage spans 0.78 to 0.98, where writing continues: 5 of 10 frames gives 0.78 + 0.1
        // = 0.88.
        return 0.78 + share(0.2, e.done, e.total);
      case EncodeStage::writing:
        return 0.98;
      // Leaves the switch so that the return below also covers a stage value no case names.
      case EncodeStage::done:
        break;
    }
    return 1.0;
  }
};

struct Title {
  QString operator()(const ExportPhase::Rendering& r) const {
    return QStringLiteral("Rendering frame %1 of %2").arg(r.done).arg(r.total);
  }
  QString operator()(const ExportPhase::Encoding& e) const { return encodeStageTitle(e.stage); }
};

}  // namespace

double ExportPhase::fraction() const { return std::visit(Fraction{}, value_); }

QString ExportPhase::title() const { return std::visit(Title{}, value_); }

}  // namespace zoetra
