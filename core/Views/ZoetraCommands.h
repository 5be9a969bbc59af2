// ZoetraCommands: the menu bar's commands, one shared action per item, shown by a menu bar in the
// header strip of every document window.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUndoGroup>
#include <functional>
#include <map>
#include <vector>

#include "App/Model/Window/WindowParts.h"

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace zoetra {

class DocumentWindowSlices;
class WindowRegistry;

// What the menus reach of the application shell; the application fills it once at launch. An
// empty entry leaves its item noting its use and doing nothing more.
struct ShellCommands {
  std::function<void()> quit;
  std::function<void()> showStart;
  std::function<void()> showSettings;
  // "area" or "camera": the source a newly opened New Recording window starts with.
  std::function<void(const QString& source)> newRecording;
  std::function<void()> stopRecording;
  // Whether a recording runs that Stop Recording would stop; empty: none ever does.
  std::function<bool()> isRecording;
  std::function<void()> openPanel;  // empty: the document router's open panel

  static ShellCommands& shared();
};

// Every title and enabled state is worked out from the focused document model as it is now, and
// again whenever that model or the focused window changes. Main thread.
class ZoetraCommands : public QObject {
  Q_OBJECT

 public:
  using FocusedModel = std::function<DocumentWindowSlices*()>;
  static constexpr int designSystemWidth = 760;
  static constexpr int designSystemHeight = 860;

  // The process's commands, on the active window's model and the shared shell record.
  static ZoetraCommands& shared();
  // The model of the command window (commandWindow()).
  static DocumentWindowSlices* activeModel(WindowRegistry& registry);

  explicit ZoetraCommands(FocusedModel focused, ShellCommands* shell = &ShellCommands::shared(),
                          QObject* parent = nullptr);
  ~ZoetraCommands() override;

  // A new menu bar of the shared actions: File, Edit, View, Playback, Timeline, Debug, Help.
  QMenuBar* makeMenuBar(QWidget* parent = nullptr);

  // The action of a command id ("file.save"); Undo and Redo are "edit.undo" and "edit.redo".
  QAction* action(const QString& id) const;
  // The commands on the application as a whole that carry keys (Open…, the recordings, Settings…,
  // Quit), for a window without the menu bar to answer those keys too. Close is left out: it acts
  // on whichever window has the keys, which such a window decides for itself.
  QList<QAction*> applicationKeys() const;
  // Recomputes every title and enabled state and follows the focused document's undo steps.
  void refresh();
  QUndoGroup& undoGroup() { return undoGroup_; }

  // The one design-system gallery window, made on first use and kept; centred each time.
  static QWidget* showDesignSystem();
  // The About dialog over `window`: the name, the version and what the application does; one at a
  // time per window.
  static void showAbout(QWidget& window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum class Rule {
    never,
    ready,
    readyIdle,
    running,
    clipSelected,
    document,
    mediaToCollect,
    feedback,
    updates
  };
  struct Item {
    QString id;
    QAction* action = nullptr;
    Rule rule = Rule::never;
    // Acting on the focused window's parts: run only when there is a window.
    std::function<void(const WindowParts&)> onModel;
    // Acting on the application: always run.
    std::function<void()> onApp;
    // Enabled by this in place of the rule, when set; handed a gone window when none has the focus.
    std::function<bool(const WindowParts&)> enabledWhen;
  };
  struct Section {
    QString title;
    std::vector<QString> ids;  // "" for a divider
  };

  static QString playTitle(bool playing);
  // Creates the items and the menus' sections (ZoetraCommandItems.cpp).
  void build();
  QAction* add(const QString& id, const QString& title, const QString& keys, Rule rule,
               std::function<void(const WindowParts&)> onModel, std::function<void()> onApp = {});
  // The Edit menu's clipboard items (ZoetraEditItems.cpp): on the focused text, else on the
  // document where its key map has a command of the item's key.
  void buildEditItems();
  void trigger(const Item& item);
  // The focused window's parts; a gone window when none has the focus.
  WindowParts focusedParts() const;
  bool enabled(Rule rule, const WindowParts& window) const;
  void follow(const WindowParts& window);
  void followUndo(const WindowParts& window);

  FocusedModel focused_;
  ShellCommands* shell_;
  std::vector<Item> items_;
  std::map<QString, std::size_t> byID_;
  std::vector<Section> sections_;
  QUndoGroup undoGroup_;
  QAction* undo_ = nullptr;
  QAction* redo_ = nullptr;
  WindowParts followed_;
  std::vector<QMetaObject::Connection> followConnections_;
  bool viaShortcut_ = false;
};

}  // namespace zoetra
