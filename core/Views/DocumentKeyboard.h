// DocumentKeyboard: the document window's single keys and arrow keys (Space, J, K, L, I, O, the
// arrows, Delete, Escape and a few modified keys) that no menu item carries.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QKeyEvent;

namespace zoetra {

class DocumentWindowSlices;
class WindowParts;

// One application event filter, seen before any widget or shortcut. A key it owns in the focused
// document's current state is performed on that document and consumed; everything else passes on
// untouched. It keeps no state between keys: each key reads the focused model afresh. Main thread.
class DocumentKeyboard : public QObject {
  Q_OBJECT

 public:
  // A pressed key: the key's Latin letter for characters (Key_I for both i and Shift+I) and the
  // four modifiers that count, Shift, Ctrl (command), Alt (option) and Meta (control).
  struct Key {
    int key = 0;
    Qt::KeyboardModifiers modifiers;
  };

  // The model of the focused document window, or none.
  using KeyModel = std::function<DocumentWindowSlices*()>;

  // The process's key map, on the window registry's key model.
  static DocumentKeyboard& shared();

  explicit DocumentKeyboard(KeyModel keyModel, QObject* parent = nullptr);

  // Starts filtering the application's keys; later calls do nothing. Never removed.
  void install();
  bool isInstalled() const { return installed_; }

  // The command id the key performs now, without performing it.
  std::optional<QString> command(const Key& key) const;
  // Performs the key's command on the focused document and returns its id, or does nothing.
  std::optional<QString> handle(const Key& key);

  static Key key(const QKeyEvent& event);

  // The same map on a given window, for the menu items that offer what its keys do (Delete, Select
  // All): the command id `key` performs on `window` now, or performs it. Nothing unless the window
  // lives and its document is ready.
  static std::optional<QString> commandOn(const WindowParts& window, const Key& key);
  static std::optional<QString> performOn(const WindowParts& window, const Key& key);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Binding {
    QString id;
    std::function<void(const WindowParts&)> perform;
  };

  // The focused window when keys may belong to it: no text field or panel has the keys; else a gone
  // window. The map itself asks for a ready document.
  WindowParts owner() const;
  static std::optional<Binding> bind(const char* id, std::function<void(const WindowParts&)> perform);
  // The bindings below readyBinding are asked only of a window that lives.
  static std::optional<Binding> readyBinding(const WindowParts& window, const Key& key);
  static std::optional<Binding> binding(const WindowParts& window, const Key& key);
  static std::optional<Binding> cropBinding(const Key& key);
  static std::optional<Binding> characterBinding(const WindowParts& window, const Key& key);
  static std::optional<Binding> keyCodeBinding(const WindowParts& window, const Key& key);

  KeyModel keyModel_;
  bool installed_ = false;
};

}  // namespace zoetra
