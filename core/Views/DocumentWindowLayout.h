// DocumentWindowLayout: the document window's arithmetic and choices, apart from its widgets: the
// heights of the editor stack, which regions each phase shows, and the usage screen name.
#pragma once

#include <QString>
#include <QtGlobal>

#include "App/Model/Shared/DocumentWindowState.h"

namespace zoetra::DocumentWindowLayout {

// Heights in points, from the top of the window.
inline constexpr qreal headerStripHeight = 28;
inline constexpr qreal toolbarHeight = 60;
inline constexpr qreal transportBarHeight = 40;
inline constexpr qreal actionBarHeight = 40;
inline constexpr qreal bottomStackSpacing = 8;
inline constexpr qreal bottomStackPaddingX = 16;
inline constexpr qreal bottomStackPaddingY = 12;
// What the bottom stack takes besides the timeline: its two bars, their spacing and its padding.
inline constexpr qreal bottomStackChrome =
    transportBarHeight + actionBarHeight + 2 * bottomStackSpacing + 2 * bottomStackPaddingY;
inline constexpr qreal smallestTimeline = 132;
inline constexpr qreal smallestCanvas = 220;
inline constexpr qreal mediaBinWidth = 230;
inline constexpr qreal paletteTop = 84;
inline constexpr qreal paletteScrimOpacity = 0.35;

struct EditorHeights {
  qreal canvas = 0;
  qreal timeline = 0;
  friend bool operator==(const EditorHeights&, const EditorHeights&) = default;
};

// The canvas area and timeline heights in a window `windowHeight` high whose timeline wants
// `timelineHeight`. The bottom stack is sized first: the canvas takes what is left and gives way
// down to 220, then the timeline shrinks, never below 132. In a window too short for both the
// canvas gets what is left, at least 0.
EditorHeights editorHeights(qreal windowHeight, qreal timelineHeight);

// What the editor stack shows for a phase.
enum class PhaseScreen { loading, failed, missingMedia, welcome, canvas };

struct Regions {
  PhaseScreen screen = PhaseScreen::welcome;
  bool mediaBin = false;     // ready and asked for
  bool inspector = false;    // whenever asked for, on every screen
  bool bottomStack = false;  // transport, timeline and action bar: ready only
  friend bool operator==(const Regions&, const Regions&) = default;
};

Regions regions(const DocumentPhase& phase, bool mediaBinVisible, bool inspectorVisible);

// "loading", "open_failed", "missing_media", "welcome", "editor", or "editor." and the tab.
QString screenName(const DocumentPhase& phase, bool inspectorVisible, InspectorTab tab);

}  // namespace zoetra::DocumentWindowLayout
