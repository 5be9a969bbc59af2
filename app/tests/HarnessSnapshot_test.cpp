// Window snapshots end to end: the real zoetra executable opening a fixture movie and writing the
// picture of its project window and the sidecar, on the offscreen platform and on a real X server.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "App/Document/ZoetraProjectDocument.h"
#include "Engine/EngineProject.h"
#include "Engine/ProjectSnapshot.h"
#include "Media/MediaAsset.h"
#include "XServerKit.h"
#include "ZoetraRun.h"

namespace zoetra {
namespace {

using json = nlohmann::json;
using testing::windowName;
using testing::windowsOf;
using testing::ZoetraRun;

// Waits for the sidecar while the process runs; whether it appeared.
bool waitForSidecar(ZoetraRun& run, const QString& png) {
  const QDeadlineTimer deadline(60000);
  while (!QFile::exists(png + ".json") && run.zoetra.state() == QProcess::Running && !deadline.hasExpired()) {
    run.zoetra.waitForFinished(50);
  }
  return QFile::exists(png + ".json");
}

void expectWindowOfTheMovie(const QString& png) {
  QFile file(png + ".json");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const json sidecar = json::parse(file.readAll().toStdString(), nullptr, false);
  // An untitled project made from clip.mov, edited as never saved, is titled after the movie: the
  // edited mark shows in the window manager's title only.
  EXPECT_EQ(sidecar["captured"], "clip") << sidecar.dump();
  EXPECT_TRUE(sidecar["scroll_views"].is_array());
  ASSERT_TRUE(sidecar["visible_windows"].is_array());
  EXPECT_NE(sidecar["visible_windows"].dump().find("\"clip (DocumentWindow)\""), std::string::npos)
      << sidecar.dump();
  EXPECT_EQ(QImage(png).size(), ZoetraProjectDocument::contentSize);
}

// A run that opens a fixture movie and asks for a snapshot after `delay`; the PNG's path. A second
// leaves the small movie time to load, so the window has its project's title by then.
QString snapshotOfAMovie(ZoetraRun& run, const QString& delay) {
  const QString png = run.path("window.png");
  run.environment.insert("ZOETRA_OPEN", run.movie("clip.mov"));
  run.environment.insert("ZOETRA_SNAPSHOT_PATH", png);
  run.environment.insert("ZOETRA_SNAPSHOT_DELAY", delay);
  return png;
}

void snapshotOfAnOpenedMovie(const char* platform) {
  ZoetraRun run;
  run.environment.insert("QT_QPA_PLATFORM", platform);
  const QString png = snapshotOfAMovie(run, "1");
  ASSERT_EQ(run.finish(), 0);
  expectWindowOfTheMovie(png);
}

TEST(HarnessSnapshot, WritesTheOpenedMoviesWindowAndQuits) { snapshotOfAnOpenedMovie("offscreen"); }

TEST(HarnessSnapshotX11, WritesTheOpenedMoviesWindowAndQuits) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs an X server";
  snapshotOfAnOpenedMovie("xcb");
}

TEST(HarnessSnapshotX11, TheEditedMarkStaysInTheWindowManagersTitle) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs an X server";
  ZoetraRun run;
  run.environment.insert("QT_QPA_PLATFORM", "xcb");
  const QString png = snapshotOfAMovie(run, "1");
  // Found by the name alone, which the title shown holds after its mark.
  run.environment.insert("ZOETRA_SNAPSHOT_WINDOW", "clip");
  run.environment.insert("ZOETRA_SNAPSHOT_QUIT", "0");
  run.start();
  ASSERT_TRUE(waitForSidecar(run, png));
  expectWindowOfTheMovie(png);
  QStringList names;
  for (const QString& window : windowsOf(run.zoetra.processId())) names << windowName(window);
  EXPECT_TRUE(names.contains("*clip")) << names.join(", ").toStdString();
  run.zoetra.kill();
  ASSERT_TRUE(run.zoetra.waitForFinished(30000));
}

TEST(HarnessSnapshot, QuitZeroKeepsTheApplicationRunning) {
  ZoetraRun run;
  const QString png = snapshotOfAMovie(run, "1");
  run.environment.insert("ZOETRA_SNAPSHOT_QUIT", "0");
  run.start();
  ASSERT_TRUE(waitForSidecar(run, png));
  expectWindowOfTheMovie(png);
  EXPECT_FALSE(run.zoetra.waitForFinished(1500)) << "still running well after the quit would have ended it";
  run.zoetra.kill();
  ASSERT_TRUE(run.zoetra.waitForFinished(30000));
}

// The delay and the canvases' settle after it, counted from before the process starts, which the
// wait cannot precede: no sidecar may be there before they are over.
TEST(HarnessSnapshot, TheSnapshotIsNotWrittenBeforeItsDelayAndSettle) {
  struct Case {
    const char* delay;
    qint64 atLeastMs;
  };
  for (const Case& c : {Case{"abc", 2000 + 400}, Case{"6", 6000 + 400}}) {
    ZoetraRun run;
    const QString png = snapshotOfAMovie(run, c.delay);
    QElapsedTimer since;
    since.start();
    run.start();
    bool early = false;
    while (!early && since.elapsed() < c.atLeastMs) {
      early = QFile::exists(png + ".json");
      if (!early) run.zoetra.waitForFinished(10);
    }
    EXPECT_FALSE(early) << c.delay << ": written " << since.elapsed() << " ms after the start";
    EXPECT_TRUE(waitForSidecar(run, png)) << c.delay;
    ASSERT_TRUE(run.zoetra.waitForFinished(30000));
  }
}

// The mean lightness of a picture's opaque pixels, 0 ... 255.
double lightness(const QImage& image) {
  double sum = 0;
  int count = 0;
  for (int y = 0; y < image.height(); y += 4) {
    for (int x = 0; x < image.width(); x += 4) {
      const QColor pixel = image.pixelColor(x, y);
      if (pixel.alpha() < 255) continue;
      sum += pixel.lightness();
      ++count;
    }
  }
  return count ? sum / count : -1;
}

TEST(HarnessSnapshot, APlainLaunchWritesTheStartWindowInEitherTheme) {
  std::map<std::string, double> lightnessOf;
  for (const char* theme : {"zoetra-light", "zoetra-dark"}) {
    SCOPED_TRACE(theme);
    ZoetraRun run;
    const QString png = run.path("start.png");
    run.environment.insert("ZOETRA_SPLASH", "off");
    run.environment.insert("ZOETRA_THEME", theme);
    run.environment.insert("ZOETRA_SNAPSHOT_PATH", png);
    run.environment.insert("ZOETRA_SNAPSHOT_WINDOW", "Zoetra");
    ASSERT_EQ(run.finish(), 0);
    QFile file(png + ".json");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const json sidecar = json::parse(file.readAll().toStdString(), nullptr, false);
    EXPECT_EQ(sidecar["captured"], "Zoetra") << sidecar.dump();
    const QImage image(png);
    ASSERT_FALSE(image.isNull());
    lightnessOf[theme] = lightness(image);
  }
  EXPECT_GT(lightnessOf["zoetra-light"], lightnessOf["zoetra-dark"] + 60);
}

// The number of different colours in a picture: a movie drawn smoothly scaled brings thousands,
// flat screens of text and panels a few hundred at most.
int coloursIn(const QImage& picture) {
  std::set<QRgb> colours;
  const QImage plain = picture.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < plain.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(plain.constScanLine(y));
    colours.insert(row, row + plain.width());
  }
  return int(colours.size());
}

// Below the toolbar and left of the inspector, where the canvas shows the movie or the failure: the
// bars' antialiased icons and texts alone come near a thousand colours.
QImage documentArea(const QImage& picture) {
  return picture.copy(0, picture.height() / 8, picture.width() * 3 / 4,
                      picture.height() - picture.height() / 8);
}

json sidecarOf(const QString& png) {
  QFile file(png + ".json");
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
  return json::parse(file.readAll().toStdString(), nullptr, false);
}

void readyAndFailedWindows(const char* platform) {
  for (const char* theme : {"zoetra-light", "zoetra-dark"}) {
    ZoetraRun run;
    run.environment.insert("QT_QPA_PLATFORM", platform);
    run.environment.insert("ZOETRA_THEME", theme);
    const QString png = snapshotOfAMovie(run, "1");
    ASSERT_EQ(run.finish(), 0) << theme;
    EXPECT_EQ(sidecarOf(png)["captured"], "clip") << "the project made from clip.mov";
    const QImage picture(png);
    EXPECT_EQ(picture.size(), ZoetraProjectDocument::contentSize);
    EXPECT_GT(coloursIn(documentArea(picture)), 1000) << "the movie is drawn";
    const QString artefact = QStringLiteral(ZT_ARTEFACTS_DIR "/ready-%1-%2.png").arg(platform, theme);
    QFile::remove(artefact);
    QFile::copy(png, artefact);
  }
  // A movie that does not open keeps its window, which shows the failure; the harness opens no
  // start window beside it.
  ZoetraRun run;
  run.environment.insert("QT_QPA_PLATFORM", platform);
  const QString png = snapshotOfAMovie(run, "1");
  QFile movie(run.path("clip.mov"));
  ASSERT_TRUE(movie.resize(movie.size() / 3));
  ASSERT_EQ(run.finish(), 0);
  const json sidecar = sidecarOf(png);
  EXPECT_EQ(sidecar["captured"], "Untitled") << "no project was made: " << sidecar.dump();
  EXPECT_LT(coloursIn(documentArea(QImage(png))), 1000) << "the failed screen shows no movie";
  for (const json& shown : sidecar["visible_windows"])
    EXPECT_EQ(shown.get<std::string>().rfind("Zoetra (", 0), std::string::npos) << sidecar.dump();
  const QString artefact = QStringLiteral(ZT_ARTEFACTS_DIR "/failed-%1.png").arg(platform);
  QFile::remove(artefact);
  QFile::copy(png, artefact);
}

TEST(HarnessSnapshot, TheFeedbackWindowOpensWithItsFormWhenAsked) {
  ZoetraRun run;
  const QString png = run.path("feedback.png");
  run.environment.insert("ZOETRA_SPLASH", "off");
  run.environment.insert("ZOETRA_BEACONRY", "1");
  run.environment.insert("ZOETRA_FEEDBACK_WINDOW", "1");
  run.environment.insert("ZOETRA_SNAPSHOT_WINDOW", "Send Feedback");
  run.environment.insert("ZOETRA_SNAPSHOT_PATH", png);
  ASSERT_EQ(run.finish(), 0);
  EXPECT_EQ(sidecarOf(png)["captured"], "Send Feedback \u2014 Zoetra");
  const QImage picture(png);
  EXPECT_EQ(picture.size(), QSize(520, 560));
  EXPECT_GT(coloursIn(picture), 20) << "the form is drawn, not an empty page";
}

// A run in `theme` without the splash that writes the picture of the window whose title holds
// `window` and whose full title is `captured`; the picture, also kept as the artefact `artefact`
// (none when the run did not write it).
QImage titledWindowPicture(ZoetraRun& run, const char* theme, const char* window, const char* captured,
                           const QString& artefact) {
  const QString png = run.path("window.png");
  run.environment.insert("ZOETRA_SPLASH", "off");
  run.environment.insert("ZOETRA_THEME", theme);
  run.environment.insert("ZOETRA_SNAPSHOT_WINDOW", window);
  run.environment.insert("ZOETRA_SNAPSHOT_PATH", png);
  EXPECT_EQ(run.finish(), 0);
  EXPECT_EQ(sidecarOf(png)["captured"], captured);
  QFile::remove(artefact);
  QFile::copy(png, artefact);
  return QImage(png);
}

TEST(HarnessSnapshot, AnEmptySettingsVariableOpensTheSettingsWindowOnGeneral) {
  std::map<std::string, double> lightnessOf;
  for (const char* theme : {"zoetra-light", "zoetra-dark"}) {
    SCOPED_TRACE(theme);
    ZoetraRun run;
    run.environment.insert("ZOETRA_SETTINGS", "");
    const QImage picture =
        titledWindowPicture(run, theme, "Zoetra Settings", "Zoetra Settings",
                            QStringLiteral(ZT_ARTEFACTS_DIR "/settings-%1.png").arg(theme));
    EXPECT_EQ(picture.size(), QSize(720, 548)) << "the view under the header strip";
    EXPECT_GT(coloursIn(picture), 20) << "the General pane is drawn";
    lightnessOf[theme] = lightness(picture);
  }
  EXPECT_GT(lightnessOf["zoetra-light"], lightnessOf["zoetra-dark"] + 60);
}

TEST(HarnessSnapshot, ZoetraSettingsOpensTheSectionItNames) {
  for (const char* theme : {"zoetra-light", "zoetra-dark"}) {
    std::set<QByteArray> pictures;
    for (const char* section : {"Themes", "Performance", "Stickers", "Privacy", "Updates"}) {
      SCOPED_TRACE(std::string(theme) + " " + section);
      ZoetraRun run;
      run.environment.insert("ZOETRA_SETTINGS", section);
      const QImage picture = titledWindowPicture(
          run, theme, "Zoetra Settings", "Zoetra Settings",
          QStringLiteral(ZT_ARTEFACTS_DIR "/settings-%1-%2.png").arg(QString(section).toLower(), theme));
      EXPECT_EQ(picture.size(), QSize(720, 548));
      EXPECT_GT(coloursIn(picture), 20) << "the pane is drawn";
      pictures.insert(QByteArray(reinterpret_cast<const char*>(picture.constBits()), picture.sizeInBytes()));
    }
    EXPECT_EQ(pictures.size(), 5u) << "each section shows a pane of its own";
  }
}

// A first launch's welcome tour, found by its title, on its theme step: the fixed window drawn in
// the theme's colours.
void welcomeTourOnItsFirstStep(const char* platform) {
  std::map<std::string, double> lightnessOf;
  for (const char* theme : {"zoetra-light", "zoetra-dark"}) {
    SCOPED_TRACE(std::string(platform) + " " + theme);
    ZoetraRun run;
    run.environment.insert("QT_QPA_PLATFORM", platform);
    run.environment.insert("ZOETRA_ONBOARDING", "reset");
    const QImage picture =
        titledWindowPicture(run, theme, "Welcome", "Welcome to Zoetra",
                            QStringLiteral(ZT_ARTEFACTS_DIR "/welcome-%1-%2.png").arg(platform, theme));
    EXPECT_EQ(picture.size(), QSize(620, 520));
    EXPECT_GT(coloursIn(picture), 200) << "the theme cards are drawn";
    lightnessOf[theme] = lightness(picture);
  }
  EXPECT_GT(lightnessOf["zoetra-light"], lightnessOf["zoetra-dark"] + 60);
}

TEST(HarnessSnapshot, AFirstLaunchShowsTheWelcomeTourOnItsThemeStep) {
  welcomeTourOnItsFirstStep("offscreen");
}

TEST(HarnessSnapshotX11, AFirstLaunchShowsTheWelcomeTourOnItsThemeStep) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs an X server";
  welcomeTourOnItsFirstStep("xcb");
}

TEST(HarnessSnapshot, TheReadyWindowDrawsTheMovieAndATruncatedOneFails) {
  readyAndFailedWindows("offscreen");
}

TEST(HarnessSnapshotX11, TheReadyWindowDrawsTheMovieAndATruncatedOneFails) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs an X server";
  readyAndFailedWindows("xcb");
}

// How far apart two colours are, summed over the channels.
int distance(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

TEST(HarnessSnapshot, TheMovieFillsTheCanvasRectangleWithItsSizeTopRight) {
  ZoetraRun run;
  const QString png = snapshotOfAMovie(run, "1");
  ASSERT_EQ(run.finish(), 0);
  const QImage picture(png);
  ASSERT_EQ(picture.size(), ZoetraProjectDocument::contentSize);
  // The editor between the left edge (no media bin) and the 320-point inspector, below the header
  // strip and toolbar (88), above the bottom stack: transport and action bars, spacing and padding
  // (120) and the 236-point timeline. The 64 × 48 movie fits 4:3 into it with the 16-point inset,
  // where it clears both corner bars and keeps its first fit.
  const QRect editor(0, 88, 1280 - 320, 800 - 88 - 120 - 236);
  const QRect canvas(264, editor.top() + 16, 432, 324);
  const QColor backdrop = picture.pixelColor(editor.left() + 4, editor.center().y());
  const int top = canvas.top() + canvas.height() * 3 / 10;  // below the movie's code bar
  const QPoint inside[] = {{canvas.left() + 2, top},
                           {canvas.right() - 2, top},
                           {canvas.left() + 2, canvas.bottom() - 2},
                           {canvas.right() - 2, canvas.bottom() - 2}};
  const QPoint outside[] = {{canvas.left() - 3, top},
                            {canvas.right() + 3, top},
                            {canvas.left() + 2, canvas.bottom() + 3},
                            {canvas.right() - 2, canvas.bottom() + 3}};
  // Neither the backdrop nor the project's black canvas, which a capture taken before the movie's first
  // frame arrived shows (on a busy machine that can be seconds after the window).
  for (const QPoint& at : inside) {
    EXPECT_GT(distance(picture.pixelColor(at), backdrop), 60) << "the movie at " << at.x() << ", " << at.y();
    EXPECT_GT(distance(picture.pixelColor(at), Qt::black), 40) << "the movie at " << at.x() << ", " << at.y();
  }
  for (const QPoint& at : outside)
    EXPECT_LT(distance(picture.pixelColor(at), backdrop), 6)
        << "the backdrop at " << at.x() << ", " << at.y();
  // The size label and estimate in the top-right corner bar: text on the backdrop.
  int inked = 0;
  for (int y = editor.top() + 16; y < editor.top() + 40; ++y)
    for (int x = editor.right() - 200; x < editor.right() - 16; ++x)
      if (distance(picture.pixelColor(x, y), backdrop) > 60) ++inked;
  EXPECT_GT(inked, 20) << "\"64 × 48\" is drawn";
  const QString artefact = QStringLiteral(ZT_ARTEFACTS_DIR "/canvas-movie.png");
  QFile::remove(artefact);
  QFile::copy(png, artefact);
}

TEST(HarnessSnapshot, AnUntitledMeasureWindowShowsTheWelcomeScreen) {
  ZoetraRun run;
  const QString png = run.path("welcome.png");
  run.environment.insert("ZOETRA_SPLASH", "off");
  run.environment.insert("ZOETRA_MEASURE", "1");
  run.environment.insert("ZOETRA_SNAPSHOT_PATH", png);
  ASSERT_EQ(run.finish(), 0);
  EXPECT_EQ(sidecarOf(png)["captured"], "Untitled");
  const QImage picture(png);
  ASSERT_EQ(picture.size(), ZoetraProjectDocument::contentSize);
  // The drop zone's card (420 × 240) sits in the middle of the editor, unlike the empty backdrop.
  const QRect editor(0, 88, 1280 - 320, 800 - 88);
  const QImage middle = picture.copy(QRect(editor.center() - QPoint(200, 160), QSize(400, 300)));
  const QImage corner = picture.copy(QRect(editor.topLeft() + QPoint(8, 8), QSize(120, 120)));
  EXPECT_GT(coloursIn(middle), 20) << "icon, texts and button";
  EXPECT_EQ(coloursIn(corner), 1) << "the plain backdrop around it";
  const QString artefact = QStringLiteral(ZT_ARTEFACTS_DIR "/welcome.png");
  QFile::remove(artefact);
  QFile::copy(png, artefact);
}

// "Framed.zoetra" in `folder`: a 320 × 180 still, red on the left and blue on the right, on a dark
// 160 × 180 canvas; its clip is cropped to the blue half and masked by a feathered ellipse.
QString writeFramedPackage(const QString& folder) {
  const QString package = folder + "/Framed.zoetra";
  EXPECT_TRUE(QDir().mkpath(package + "/media"));
  const QString still = package + "/media/still.png";
  QImage picture(320, 180, QImage::Format_RGB32);
  picture.fill(QColor(220, 40, 40));
  for (int y = 0; y < 180; ++y)
    for (int x = 160; x < 320; ++x) picture.setPixelColor(x, y, QColor(40, 80, 220));
  EXPECT_TRUE(picture.save(still));
  EngineProject project(160, 180);
  json asset = MediaAsset::loadImage(QUrl::fromLocalFile(still)).engineAsset("a1");
  asset["path"] = "media/still.png";
  ProjectSnapshot::Mask mask;
  mask.kind = ProjectSnapshot::MaskKind::ellipse;
  mask.rect = {0.1, 0.1, 0.8, 0.8};
  mask.feather = 12;
  const json clip = {{"id", "c1"}, {"asset", "a1"}, {"start", 0}, {"source_out", Flicks::from(3.0)}};
  project.apply(json{{"op", "batch"},
                     {"ops",
                      {{{"op", "asset.add"}, {"asset", asset}},
                       {{"op", "track.add"}, {"id", "Track 1"}, {"name", "Track 1"}},
                       {{"op", "clip.add"}, {"track", "Track 1"}, {"clip", clip}},
                       {{"op", "clip.set"},
                        {"id", "c1"},
                        {"crop", {{"x", 0.5}, {"y", 0}, {"w", 0.5}, {"h", 1}}},
                        {"mask", mask.json()}},
                       {{"op", "canvas.set"}, {"background", "#202020FF"}},
                       {{"op", "output.set"}, {"range_start", 0}, {"range_end", Flicks::from(3.0)}}}}});
  QFile file(package + "/project.json");
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(project.save());
  return package;
}

TEST(HarnessSnapshot, ACroppedAndMaskedClipShowsOnTheCanvasAsItsPictureWillBe) {
  ZoetraRun run;
  const QString png = run.path("window.png");
  run.environment.insert("ZOETRA_SPLASH", "off");
  run.environment.insert("ZOETRA_THEME", "zoetra-light");
  run.environment.insert("ZOETRA_OPEN", writeFramedPackage(run.home.path()));
  run.environment.insert("ZOETRA_SNAPSHOT_PATH", png);
  run.environment.insert("ZOETRA_SNAPSHOT_DELAY", "1");
  ASSERT_EQ(run.finish(), 0);
  EXPECT_EQ(sidecarOf(png)["captured"], "Framed");
  const QImage picture(png);
  ASSERT_EQ(picture.size(), ZoetraProjectDocument::contentSize);
  const QString artefact = QStringLiteral(ZT_ARTEFACTS_DIR "/canvas-crop-mask.png");
  QFile::remove(artefact);
  QFile::copy(png, artefact);
  // The 160 × 180 canvas fitted 324 high into the editor (as in the movie's case above), centred.
  const QRect canvas(336, 88 + 16, 288, 324);
  const QColor blue(40, 80, 220), dark(0x20, 0x20, 0x20);
  EXPECT_LT(distance(picture.pixelColor(canvas.center()), blue), 30) << "the kept half in the middle";
  for (const QPoint& corner : {canvas.topLeft() + QPoint(4, 4), canvas.topRight() + QPoint(-4, 4),
                               canvas.bottomLeft() + QPoint(4, -4), canvas.bottomRight() + QPoint(-4, -4)})
    EXPECT_LT(distance(picture.pixelColor(corner), dark), 30)
        << "masked away at " << corner.x() << ", " << corner.y();
  int red = 0;
  for (int y = canvas.top(); y <= canvas.bottom(); y += 2)
    for (int x = canvas.left(); x <= canvas.right(); x += 2)
      if (distance(picture.pixelColor(x, y), QColor(220, 40, 40)) < 90) ++red;
  EXPECT_EQ(red, 0) << "the cropped-away half shows nowhere";
  // From the middle rightwards the ellipse's edge fades over many pixels rather than one.
  int fading = 0;
  for (int x = canvas.center().x(); x <= canvas.right(); ++x) {
    const QColor pixel = picture.pixelColor(x, canvas.center().y());
    if (distance(pixel, blue) > 40 && distance(pixel, dark) > 40) ++fading;
  }
  EXPECT_GE(fading, 6) << "a feathered edge";
}

}  // namespace
}  // namespace zoetra
