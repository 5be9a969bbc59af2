// Tests of the font registry and the typography roles: registration and its one log line,
// availability by PostScript name, faces and their system fallbacks, and a sheet of all roles.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

#include "DesignSystem/Typography/ZoetraFontRegistry.h"
#include "DesignSystem/Typography/ZoetraTypography.h"

namespace zoetra {
namespace {

namespace T = ZoetraTheme::Typography;

const QString kDejaVu = QStringLiteral("/usr/share/fonts/truetype/dejavu/");
const QString kJetBrains = QStringLiteral("/usr/share/fonts/truetype/jetbrains-mono/");

// A temporary bundle's Fonts folder holding copies of the given files under the given names.
class FontBundle {
 public:
  // An entry with an empty source becomes a small text file instead of a copy, which is how a test
  // gets a broken font or a plain document. The name may hold folders, as in "deeper/B.OTF", so
  // the parent path is made for each entry; with no entries the Fonts folder itself is never made.
  // The checks are EXPECT because gtest's ASSERT macros cannot return from a constructor.
  explicit FontBundle(const std::vector<std::pair<QString, QString>>& files) {
    for (const auto& [source, name] : files) {
      const QString target = fonts() + QLatin1Char('/') + name;
      EXPECT_TRUE(QDir().mkpath(QFileInfo(target).path()));
      if (source.isEmpty()) {
        QFile file(target);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a font");
      } else {
        EXPECT_TRUE(QFile::copy(source, target)) << source.toStdString();
      }
    }
  }
  QString fonts() const { return dir_.filePath("Zoetra_ZoetraCore.bundle/Fonts"); }
  // The path is copied into the returned function, so that function stays callable without this
  // object, but the folder it names is deleted together with dir_.
  FontRegistry::FontsFolder folder() const {
    return [path = fonts()] { return std::optional<QString>(path); };
  }

 private:
  QTemporaryDir dir_;
};

// Qt keeps application fonts for the whole process and reads their files lazily, so bundles
// outlive the tests that make them.
const FontBundle& keptBundle(const std::vector<std::pair<QString, QString>>& files) {
  // The static list owns the bundles until the process exits, and the heap allocation keeps a
  // returned reference valid while later calls add more. Each call builds a new folder, even for a
  // list seen before.
  static std::deque<std::unique_ptr<FontBundle>> kept;
  return *kept.emplace_back(std::make_unique<FontBundle>(files));
}

// Replaces `log` with what this one call wrote to stderr, so a caller can reuse the string and
// still see the output of the latest call alone. gtest allows one stderr capture at a time, so
// this must not be called while another is open.
FontRegistry::Report registerCapturing(FontRegistry& registry, std::string& log) {
  ::testing::internal::CaptureStderr();
  const auto report = registry.registerBundledFonts();
  log = ::testing::internal::GetCapturedStderr();
  return report;
}

TEST(FontRegistry, RegistersFontFilesAtAnyDepthAndReportsFailuresOnce) {
  // The expected lists hold bare file names, without the folder. In the first case readme.txt is
  // neither registered nor failed, as its extension is not a font's, while B.OTF counts despite
  // its upper case. In the second, bad.ttf comes before broken.otf although the bundle was given
  // them the other way round, so failures are reported in sorted order. The log stays empty unless
  // something failed.
  const struct {
    const char* name;
    std::vector<std::pair<QString, QString>> files;
    QStringList registered, failed;
    std::string log;
  } cases[] = {
      {"fonts and a text file",
       {{kDejaVu + "DejaVuSans.ttf", "A.ttf"},
        {kDejaVu + "DejaVuSansMono.ttf", "deeper/B.OTF"},
        {"", "readme.txt"}},
       {"A.ttf", "B.OTF"},
       {},
       ""},
      {"a broken font file",
       {{kDejaVu + "DejaVuSerif.ttf", "C.ttf"}, {"", "broken.otf"}, {"", "bad.ttf"}},
       {"C.ttf"},
       {"bad.ttf", "broken.otf"},
       "Zoetra fonts: bundle found=1 registered=1 failed=bad.ttf,broken.otf (system faces will be used as "
       "fallback)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FontBundle& bundle = keptBundle(c.files);
    FontRegistry registry(bundle.folder());
    std::string log;
    const auto report = registerCapturing(registry, log);
    EXPECT_EQ(report.registered, c.registered);
    EXPECT_EQ(report.failed, c.failed);
    EXPECT_TRUE(report.bundleFound);
    EXPECT_EQ(log, c.log);
    // A second registry over the same files: already registered counts as registered.
    FontRegistry again(bundle.folder());
    EXPECT_EQ(registerCapturing(again, log).registered, c.registered);
  }
}

TEST(FontRegistry, NoFontsFolderLogsOneLineOnceAndReportsTheSameAfterwards) {
  // Two ways to have no folder: the locator gives no path, or it gives one that does not exist.
  // Both must end in the same report and the same line.
  for (const auto& folder :
       std::vector<FontRegistry::FontsFolder>{[] { return std::optional<QString>(); },
                                              [] { return std::optional<QString>("/nonexistent/Fonts"); }}) {
    FontRegistry registry(folder);
    std::string log;
    const auto report = registerCapturing(registry, log);
    EXPECT_EQ(report, (FontRegistry::Report{{}, {}, false}));
    EXPECT_EQ(log,
              "Zoetra fonts: bundle found=0 registered=0 failed= (system faces will be used as fallback)\n");
    // Asking the same registry again gives an equal report without a second line; `log` was
    // overwritten by this call, so the empty string below speaks for it alone.
    EXPECT_EQ(registerCapturing(registry, log), report);
    EXPECT_EQ(log, "");
  }
}

TEST(FontRegistry, AvailabilityByPostScriptNameAndKeptPerName) {
  const FontBundle& bundle =
      keptBundle({{kJetBrains + "JetBrainsMono-Medium.ttf", "JetBrainsMono-Medium.ttf"}});
  FontRegistry registry(bundle.folder());
  // Installed: the test's fontconfig holds DejaVu only.
  EXPECT_TRUE(registry.isAvailable("DejaVuSans-Bold"));
  // Making the registry registers nothing: the file already lies in its folder, yet the face is
  // unavailable until registerBundledFonts() runs.
  EXPECT_FALSE(registry.isAvailable("JetBrainsMono-Medium"));
  EXPECT_FALSE(registry.isAvailable("MonaSans-Regular"));
  registry.registerBundledFonts();
  // Asked before registration: the answer stays for the registry's life.
  EXPECT_FALSE(registry.isAvailable("JetBrainsMono-Medium"));

  // A new registry is needed to see the face, since the first one has already stored "no" under
  // this name.
  FontRegistry fresh(bundle.folder());
  fresh.registerBundledFonts();
  EXPECT_TRUE(fresh.isAvailable("JetBrainsMono-Medium"));
  // Registered files are not installed faces for a registry that did not register them.
  FontRegistry other([] { return std::optional<QString>(); });
  // By now Qt's process-wide font database does hold this face, because `fresh` added it. A bare
  // lookup there would say yes, so the registry has to tell its own registrations from installed
  // fonts.
  EXPECT_FALSE(other.isAvailable("JetBrainsMono-Medium"));
}

TEST(Typography, RolesUseTheRegisteredFaceElseTheSystemFaceOfTheSameSizeAndWeight) {
  const FontBundle& bundle =
      keptBundle({{kJetBrains + "JetBrainsMono-Medium.ttf", "mono/JetBrainsMono-Medium.ttf"},
                  {kJetBrains + "JetBrainsMono-Regular.ttf", "mono/JetBrainsMono-Regular.ttf"}});
  FontRegistry withMono(bundle.folder());
  withMono.registerBundledFonts();
  // QFontInfo tells which face Qt really matched, while QFont would merely repeat what was asked
  // for; a missing file would show here as another family or weight.
  const QFontInfo clock(T::Transport::clock(withMono));
  EXPECT_EQ(clock.family(), "JetBrains Mono");
  EXPECT_EQ(clock.weight(), 500);
  EXPECT_EQ(clock.pixelSize(), 12);
  EXPECT_EQ(QFontInfo(T::Timeline::ruler(withMono)).weight(), 400);

  FontRegistry none([] { return std::optional<QString>(); });
  ::testing::internal::CaptureStderr();
  // With no folder this writes the fallback line, which is captured and dropped to keep it out of
  // the test output.
  none.registerBundledFonts();
  ::testing::internal::GetCapturedStderr();
  // Here the request itself is compared, not a QFontInfo, since the system's fixed font need not
  // have a face of weight 500.
  const QFont fallback = T::Transport::clock(none);
  EXPECT_EQ(fallback.family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
  EXPECT_EQ(fallback.pixelSize(), 12);
  EXPECT_EQ(fallback.weight(), QFont::Medium);
  // Without the face, bold is the system's bold, not the semibold the face would give.
  const QFont bold = T::font(ZoetraFontFamily::monaSans, 13, T::Weight::bold, none);
  EXPECT_EQ(bold.family(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
  EXPECT_EQ(bold.weight(), QFont::Bold);
  EXPECT_EQ(bold.pixelSize(), 13);
}

TEST(Typography, InterfaceFacesFromTheBuildBundle) {
  // This goes through the static interface and the bundle of the build, so the outcome depends on
  // which fonts were fetched; without Mona Sans the test is skipped rather than failed.
  const auto report = ZoetraFontRegistry::registerBundledFonts();
  if (!report.registered.contains("MonaSans-SemiBold.ttf"))
    GTEST_SKIP() << "the asset cache holds no Mona Sans (scripts/install-deps.sh fetches it)";
  EXPECT_TRUE(report.failed.isEmpty());
  const QFontInfo title(T::UI::title());
  EXPECT_EQ(title.family(), "Mona Sans");
  EXPECT_EQ(title.weight(), 600);
  EXPECT_EQ(title.pixelSize(), 17);
  const QFontInfo bold(T::font(ZoetraFontFamily::monaSans, 13, T::Weight::bold));
  EXPECT_EQ(bold.family(), "Mona Sans");
  // Bold is drawn with the SemiBold face, so 600 is the right answer here, against 700 when the
  // system font stands in.
  EXPECT_EQ(bold.weight(), 600);
  EXPECT_EQ(QFontInfo(T::UI::body()).weight(), 400);
  EXPECT_EQ(QFontInfo(T::UI::label()).weight(), 500);
}

TEST(Typography, SizesAndFamilyNamesReadOnlyTheirOwnValues) {
  EXPECT_EQ(T::size(12), T::Size::small);
  EXPECT_EQ(T::size(22), T::Size::hero);
  // Sizes must match a step exactly: 15 lies between steps, and 12.5 is refused rather than
  // rounded to 12.
  EXPECT_EQ(T::size(15), std::nullopt);
  EXPECT_EQ(T::size(12.5), std::nullopt);
  EXPECT_EQ(ZoetraFontFamilies::fromRawValue("mona-sans"), ZoetraFontFamily::monaSans);
  EXPECT_EQ(ZoetraFontFamilies::fromRawValue("jetbrains-mono"), ZoetraFontFamily::jetBrainsMono);
  EXPECT_EQ(ZoetraFontFamilies::fromRawValue("MonaSans"), std::nullopt);
  // Bold has no face of its own in either family: it maps to Medium in one and to SemiBold in the
  // other.
  EXPECT_EQ(T::faceName(ZoetraFontFamily::jetBrainsMono, T::Weight::bold), "JetBrainsMono-Medium");
  EXPECT_EQ(T::faceName(ZoetraFontFamily::monaSans, T::Weight::bold), "MonaSans-SemiBold");
}

// The height of the ink in `area` of `sheet` on white, in pixels; 0 when nothing is drawn there.
int inkHeight(const QImage& sheet, QRect area) {
  // Both bounds start crossed, so an empty area gives a negative height that the last line turns
  // into 0. For rows 10 to 49, top starts at 50 and bottom at 9, and 9 - 50 + 1 = -40.
  int top = area.bottom() + 1;
  int bottom = area.top() - 1;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (sheet.pixel(x, y) != qRgb(255, 255, 255)) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  return std::max(0, bottom - top + 1);
}

// Every role set in its own font with what it resolved to, for review; each sample is written at
// about its role's size, which a face that drew nothing, or the wrong size, would not be.
TEST(Typography, RoleSheet) {
  ZoetraFontRegistry::registerBundledFonts();
  const auto roles = T::roles();
  ASSERT_EQ(roles.size(), 25u);
  // One row of 40 pixels for each role with a margin of 10 above and below: 25 roles give 20 +
  // 1000 = 1020.
  QImage sheet(900, 20 + int(roles.size()) * 40, QImage::Format_ARGB32);
  sheet.fill(Qt::white);
  QPainter painter(&sheet);
  QFont small = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  small.setPixelSize(11);
  struct Sample {
    const char* name;
    QRect area;
    int pixelSize;
  };
  std::vector<Sample> samples;
  int y = 10;
  for (const auto& role : roles) {
    const QFont font = role.font(ZoetraFontRegistry::shared());
    const QFontInfo info(font);
    painter.setPen(Qt::darkGray);
    painter.setFont(small);
    painter.drawText(QRect(10, y, 330, 40), Qt::AlignVCenter,
                     QStringLiteral("%1  %2 %3 px w%4")
                         .arg(QLatin1String(role.name), info.family())
                         .arg(info.pixelSize())
                         .arg(info.weight()));
    painter.setPen(Qt::black);
    painter.setFont(font);
    // Starts at x 350, right of the label's column, which ends at 339, so the label's ink stays
    // out of the area measured later.
    const QRect sample(350, y, 540, 40);
    painter.drawText(sample, Qt::AlignVCenter, QStringLiteral("Make a GIF 0:01.25 · 60 fps"));
    // Keeps the size that was resolved, not the one requested, as the measure for the ink.
    samples.push_back({role.name, sample, info.pixelSize()});
    y += 40;
  }
  // Painting has to end before the pixels are read and the image is saved.
  painter.end();
  for (const Sample& sample : samples) {
    const int height = inkHeight(sheet, sample.area);
    // Integer bounds of half to one and a half times the size: a 13 pixel role may have ink from 6
    // to 19 pixels high. A face that draws nothing measures 0 and fails.
    EXPECT_GE(height, sample.pixelSize / 2) << sample.name;
    EXPECT_LE(height, sample.pixelSize * 3 / 2) << sample.name;
  }
  // The height checks above do not stop the test, so the sheet is written even when one of them
  // fails. The folder must exist already, as saving an image does not create it.
  ASSERT_TRUE(sheet.save(QDir(QStringLiteral(ZT_SHEET_DIR)).filePath("font-roles-sheet.png")));
}

}  // namespace
}  // namespace zoetra
