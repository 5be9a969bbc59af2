// ZoetraDesign: the design tokens (spacing, radii, borders, shadows, icon sizes, layout measures).
#pragma once

#include <QRectF>
#include <QSizeF>

#include "Base/ZoetraDefaults.h"

// Every length is in points; sizes are width by height. No token depends on the theme or changes
// at run time. Colours are the palette's, fonts the typography's and timings ZoetraMotion's.
namespace zoetra::ZoetraDesign {

// A drop shadow: blur radius and downward offset in points (no horizontal offset).
struct ShadowStyle {
  qreal radius = 0;
  double opacity = 0;
  qreal y = 0;
  friend constexpr bool operator==(const ShadowStyle&, const ShadowStyle&) = default;
};

namespace Space {
inline constexpr qreal xxs = 2;
inline constexpr qreal xs = 4;
inline constexpr qreal sm = 8;
inline constexpr qreal md = 12;
inline constexpr qreal lg = 16;
inline constexpr qreal xl = 24;
inline constexpr qreal xxl = 32;
inline constexpr qreal xxxl = 48;
inline constexpr qreal inline_ = 4;  // "inline" is a keyword
inline constexpr qreal stack = 8;
inline constexpr qreal section = 16;
inline constexpr qreal controlPaddingH = 12;
inline constexpr qreal controlPaddingV = 4;
inline constexpr qreal fieldPaddingH = 8;
inline constexpr qreal fieldPaddingV = 4;
inline constexpr qreal inspectorPadding = 16;
inline constexpr qreal inspectorRow = 8;
inline constexpr qreal toolbarPaddingH = 12;
inline constexpr qreal canvasInset = 24;
inline constexpr qreal barPaddingH = 16;
}  // namespace Space

namespace Radius {
inline constexpr qreal none = 0;
inline constexpr qreal xs = 2;
inline constexpr qreal sm = 4;
inline constexpr qreal md = 6;
inline constexpr qreal lg = 8;
inline constexpr qreal xl = 12;
inline constexpr qreal pill = 9999;
inline constexpr qreal control = 6;
inline constexpr qreal field = 4;
inline constexpr qreal badge = 2;
inline constexpr qreal clip = 4;
inline constexpr qreal menu = 8;
inline constexpr qreal toast = 8;
inline constexpr qreal dialog = 12;
inline constexpr qreal dropZone = 12;
}  // namespace Radius

namespace BorderWidth {
inline constexpr qreal hairline = 1;
inline constexpr qreal focus = 2;
inline constexpr qreal marker = 3;
inline constexpr qreal playhead = 2;
inline constexpr qreal selection = 2;
}  // namespace BorderWidth

namespace Shadow {
inline constexpr ShadowStyle none{0, 0, 0};
inline constexpr ShadowStyle tile{2, 0.08, 1};
inline constexpr ShadowStyle menu{8, 0.18, 4};
inline constexpr ShadowStyle toast{10, 0.18, 4};
inline constexpr ShadowStyle dialog{24, 0.28, 12};
}  // namespace Shadow

namespace IconSize {
inline constexpr qreal xs = 10;
inline constexpr qreal sm = 12;
inline constexpr qreal md = 14;
inline constexpr qreal lg = 16;
inline constexpr qreal xl = 20;
inline constexpr qreal toolbar = 22;
inline constexpr qreal hero = 40;
}  // namespace IconSize

namespace Layout {

struct ClosedRange {
  double lower;
  double upper;
};

// Controls, fields, menus and overlays. The four control heights are the button sizes mini,
// small, medium and large.
inline constexpr qreal controlHeightMini = 20;
inline constexpr qreal controlHeightSmall = 26;
inline constexpr qreal controlHeightMedium = 30;
inline constexpr qreal controlHeightLarge = 38;
inline constexpr qreal editorBarHeight = 40;
inline constexpr qreal trackMoveButtonScale = 0.85;
inline constexpr qreal fieldWidth = 104;
inline constexpr qreal timecodeWidth = 92;
inline constexpr qreal textEditorMinHeight = 64;
inline constexpr qreal fontPreviewSize = 15;
inline constexpr int selectMenuScrollThreshold = 16;
inline constexpr qreal selectMenuMaxHeight = 460;
inline constexpr qreal selectMenuMinWidth = 220;
inline constexpr qreal contextMenuMinWidth = 180;
inline constexpr qreal tooltipMaxWidth = 280;
inline constexpr qreal tooltipPointerOffset = 22;
inline constexpr qreal dialogWidth = 440;
inline constexpr qreal toastWidth = 420;
inline constexpr QSizeF dropZoneSize{420, 240};
inline constexpr qreal inlineCaptionLineHeight = 22;
inline constexpr qreal inlineCaptionMinWidth = 260;
inline constexpr qreal inlineCaptionHintHeight = 18;
inline constexpr qreal scrollerHeight = 12;
inline constexpr qreal scrollerKnobThickness = 5;
inline constexpr qreal scrollerKnobThicknessHover = 8;
inline constexpr qreal scrollerKnobMinLength = 28;

// Windows and panels of the document window.
inline constexpr QSizeF defaultWindowSize{1280, 800};
inline constexpr QSizeF minimumWindowSize{960, 620};
inline constexpr qreal titlebarWordmarkHeight = 18;
inline constexpr qreal toolbarHeight = 60;
inline constexpr qreal toolbarItemWidth = 68;
inline constexpr qreal inspectorWidth = 320;
inline constexpr qreal inspectorWidthMin = 280;
inline constexpr qreal inspectorLabelWidth = 132;
inline constexpr qreal compactBreakpoint = 1100;  // a window width
inline constexpr qreal canvasBarHeight = 32;
inline constexpr qreal canvasEdge = 16;
inline constexpr qreal canvasMinHeight = 220;
inline constexpr qreal panelDividerHitHeight = 8;
inline constexpr qreal clipStripHeight = 56;
inline constexpr qreal clipStripLeadWidth = 120;
inline constexpr qreal scrubberHeight = 22;
inline constexpr qreal scrubberTrackHeight = 6;

// Timeline. The default and allowed range of the stored timeline height are the settings store's,
// which clamps what it reads to the same range.
inline constexpr qreal timelineHeight = ZoetraDefaults::kDefaultTimelineHeight;
inline constexpr ClosedRange timelineHeightRange{ZoetraDefaults::kMinTimelineHeight,
                                                 ZoetraDefaults::kMaxTimelineHeight};
inline constexpr qreal timelineMinHeight = 132;
inline constexpr qreal timelineToolbarHeight = 32;
inline constexpr qreal timelineRulerHeight = 24;
inline constexpr qreal timelineLaneHeight = 44;
inline constexpr qreal trackHeaderWidth = 150;
inline constexpr qreal mediaBinWidth = 230;
inline constexpr QSizeF mediaThumbnail{56, 36};
inline constexpr qreal keyframeDiamond = 9;
inline constexpr qreal keyframeHit = 7;
inline constexpr qreal transitionInset = 8;
inline constexpr qreal transitionDropReach = 40;
inline constexpr QSizeF trimGrip{3, 16};
inline constexpr qreal markerWidth = 10;

// Canvas editing, pickers and popovers.
inline constexpr qreal gizmoHandle = 10;
inline constexpr qreal gizmoRotateStalk = 24;
inline constexpr qreal gizmoSnap = 6;
inline constexpr qreal sprayArea = 320;
inline constexpr QSizeF stickerPicker{420, 440};
inline constexpr qreal stickerCell = 72;
inline constexpr qreal curveEditor = 180;
inline constexpr QSizeF filterPicker{440, 480};
inline constexpr QSizeF filterTile{88, 50};

// Other windows, sheets and cards.
inline constexpr QSizeF settingsWindowSize{720, 520};
inline constexpr qreal settingsSidebarWidth = 170;
inline constexpr QSizeF commandPalette{560, 420};
inline constexpr QSizeF exportSheet{460, 560};
inline constexpr qreal exportCardWidth = 460;
inline constexpr QSizeF exportPreviewSize{132, 96};
inline constexpr QSizeF recordingHUD{320, 52};
inline constexpr qreal recordingHUDCameraWidth = 360;
inline constexpr QSizeF captureWindow{440, 580};
inline constexpr qreal capturePreviewHeight = 220;
inline constexpr QSizeF feedbackWindow{520, 560};
inline constexpr qreal feedbackMessageHeight = 160;
inline constexpr qreal welcomeSurveyWidth = 520;
inline constexpr QSizeF onboardingWindow{620, 520};

// Start screen and launch splash.
inline constexpr QSizeF startWallSize{920, 600};
inline constexpr qreal startLogoWidth = 280;
inline constexpr qreal startLogoTop = 48;
inline constexpr QSizeF startCard{200, 196};
inline constexpr qreal startCardIconTile = 56;
inline constexpr qreal startCardRise = 24;
inline constexpr qreal splashWordmarkWidth = 600;
inline constexpr qreal splashMaxScreenFraction = 0.45;
inline constexpr qreal splashMargin = 40;
inline constexpr qreal splashWallPadding = 72;
inline constexpr qreal splashWallRadius = 20;
inline constexpr qreal splashBrickHeight = 30;
inline constexpr qreal splashBrickAspect = 2.2;
inline constexpr qreal splashMortarWidth = 1.25;
inline constexpr qreal splashMortarJitter = 2.5;
inline constexpr qreal splashMortarOpacity = 0.22;
inline constexpr float splashMortarEdge = 0.2f;
inline constexpr qreal splashShadowRadius = 28;
inline constexpr float splashShadowOpacity = 0.3f;

// The inspector's width in a window this wide: the narrow width up to the compact breakpoint.
constexpr qreal inspectorWidthFor(qreal windowWidth) {
  return windowWidth <= compactBreakpoint ? inspectorWidthMin : inspectorWidth;
}

// The largest rectangle of `aspect` (width / height) centred in `rect` shrunk by `inset` on every
// side; the null rectangle when the aspect is not positive (NaN included) or nothing is left.
QRectF fit(qreal aspect, const QRectF& rect, qreal inset);

}  // namespace Layout

}  // namespace zoetra::ZoetraDesign
