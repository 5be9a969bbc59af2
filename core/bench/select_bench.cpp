// The select's menu: building and laying out 300 options, each with its own preview font, as the
// caption font list does.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFontDatabase>

#include "DesignSystem/Components/GSelect.h"

namespace {

using namespace zoetra;

QApplication& application() {
  static int argc = 1;
  static char name[] = "select_bench";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication app(argc, argv);
  return app;
}

void BM_MenuOf300PreviewFonts(benchmark::State& state) {
  application();
  const QStringList families = QFontDatabase::families();
  QList<GSelectOption> options;
  for (int i = 0; i < 300; ++i) {
    QFont font(families.isEmpty() ? QStringLiteral("Sans") : families[i % families.size()]);
    font.setPixelSize(13 + i % 5);
    options.append({i, QStringLiteral("Caption face %1").arg(i), {}, {}, font});
  }
  for (auto _ : state) {
    GSelectMenu menu(options, 7, 460, 900, {});
    menu.adjustSize();
    benchmark::DoNotOptimize(menu.sizeHint());
  }
}

}  // namespace

BENCHMARK(BM_MenuOf300PreviewFonts)->Unit(benchmark::kMillisecond);
