// File panels: how the application asks the person for files to open, for where to save and for a
// folder. The panels themselves are widgets, installed by the widget library; the application
// library only asks through these functions.
#pragma once

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <vector>

#include "Base/ContentType.h"

namespace zoetra {

// What a panel is for. Each purpose starts in the folder its last panel was left in, else in the
// home folder: opening projects is not adding media is not exporting.
enum class PanelPurpose { open, media, stickers, project, exports, data };

struct OpenPanelRequest {
  QString message;                 // shown above the files; empty for none
  QString prompt;                  // the confirming button's title; empty: the panel's own
  std::vector<ContentType> types;  // offered in this order; project packages are chosen as files
  bool multiple = false;           // several files at once
  bool folders = false;            // selected folders come back as items of their own
  PanelPurpose purpose = PanelPurpose::media;
};

// The chosen files in the panel's order; empty when the person cancels.
using OpenPanelFunction = std::function<std::vector<QUrl>(const OpenPanelRequest&)>;

// The process's panel; empty until the widget library installs one (tests install their own).
// Main thread only.
OpenPanelFunction& sharedOpenPanel();

struct SavePanelRequest {
  QString title;                   // "Save", "Save As", "Save To"
  QString suggestedName;           // without the extension
  QUrl directory;                  // where the panel starts; empty for the panel's own choice
  QString extension;               // added to the chosen name when it lacks it ("zoetra")
  std::vector<ContentType> types;  // offered as the panel's filters; empty: the extension's own
  // Where the panel starts without a directory.
  PanelPurpose purpose = PanelPurpose::exports;

  // The chosen `path` with a name of the types offered, so that what is written there is what its
  // name says: a name ending in one of their extensions (in any letter case) stays; one ending in
  // another known type's ("clip.mov" where an MP4 is offered) has `extension` in its place; any
  // other gets `extension` added ("trip.v2" becomes "trip.v2.mp4"). Unchanged when no types or no
  // extension are given.
  QString pathOfTheTypes(const QString& path) const;
};

// Where to save, or nothing when the person cancels.
using SavePanelFunction = std::function<std::optional<QUrl>(const SavePanelRequest&)>;

// The process's save panel; empty until the widget library installs one. Main thread only.
SavePanelFunction& sharedSavePanel();

struct FolderPanelRequest {
  QString message;  // what the folder is for; empty for none
  QString prompt;   // the confirming button's title; empty: the panel's own
  PanelPurpose purpose = PanelPurpose::exports;
};

// The chosen folder (the panel may make a new one), or nothing when the person cancels.
using FolderPanelFunction = std::function<std::optional<QUrl>(const FolderPanelRequest&)>;

// The process's folder panel; empty until the widget library installs one. Main thread only.
FolderPanelFunction& sharedFolderPanel();

}  // namespace zoetra
