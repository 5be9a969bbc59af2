// CommandPalette: the searchable list of a document window's commands, shown over its editor.
#pragma once

#include <QAbstractButton>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "DesignSystem/Components/GAccessible.h"

namespace zoetra {

class DocumentWindowProperties;
class GCommandField;
class GScrollView;
class GStatusLine;
class SearchUseNotifier;
class WindowPanels;
class WindowParts;

// Made afresh each time the window shows it: the rows are built once from the model as it is then.
// Typing filters them, the arrows move the selection, Return or a click runs the selected row: the
// palette closes, notes the row's command via "palette" and runs it on the next turn of the main
// thread. Main thread; the model outlives it.
class CommandPalette : public QWidget {
  Q_OBJECT

 public:
  struct Command {
    QString id;  // group "/" title
    QString title;
    QString group;
    QString shortcut;  // as the menu bar writes it; empty for none
    bool enabled = false;
    QString event;  // the command id noted when it runs
    std::function<void()> run;
    // The place in the whole list: two rows of one id (presets of one name) stay distinct by it.
    int position = 0;
  };

  static constexpr int paletteWidth = 560;
  static constexpr int paletteHeight = 420;
  static constexpr int cornerRadius = 12;

  // Every row in the palette's order, titles and enabled flags read from the window now, which
  // lives. The actions hold its parts and do nothing once it is gone.
  static std::vector<Command> commands(const WindowParts& window);
  // The rows whose lower-cased title or group contains each space-separated word of `query` (each
  // word on its own), in the given order; no words keep them all.
  static std::vector<Command> filter(const std::vector<Command>& entries, const QString& query);

  // For a window that lives.
  explicit CommandPalette(const WindowParts& window, QWidget* parent = nullptr);
  ~CommandPalette() override;

  GCommandField& field() const { return *field_; }
  const std::vector<Command>& shown() const { return shown_; }
  int index() const { return index_; }
  // The rows as laid out now, in the order of shown().
  const std::vector<QAbstractButton*>& rows() const { return rows_; }
  // "No command matches …" while nothing matches; none otherwise.
  GStatusLine* noMatch() const { return noMatch_; }
  GScrollView& list() const { return *scroll_; }

  QSize sizeHint() const override { return {paletteWidth, paletteHeight}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void setQuery(const QString& query);
  void move(int by);
  void select(int index);
  void run();
  void cancel();
  void rebuildRows();
  // Tells readers of the highlighted row, or of the line that says nothing matches.
  void announce();

  const DocumentWindowProperties& state_;
  WindowPanels& panels_;
  std::vector<Command> commands_;
  std::vector<Command> shown_;
  int index_ = 0;
  GCommandField* field_ = nullptr;
  GScrollView* scroll_ = nullptr;
  QWidget* listContent_ = nullptr;
  std::vector<QAbstractButton*> rows_;
  GStatusLine* noMatch_ = nullptr;
  std::unique_ptr<SearchUseNotifier> search_;
};

}  // namespace zoetra
