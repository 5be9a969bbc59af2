// Text entry in the field box: the one-line field, the search field and the multi-line editor;
// and the command palette's query field. The text controls inside carry the accessible names.
#pragma once

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>
#include <functional>

namespace zoetra {

class GFieldBox;
class GIconButton;

// A one-line field over a private entry text; the binding gets the entry on Return and on focus
// loss when they differ. Outside changes reach the entry only while the field is not focused.
class GTextField : public QWidget {
  Q_OBJECT

 public:
  GTextField(const QString& label, const QString& value, const QString& prompt, QWidget* parent = nullptr);

  QString value() const { return value_; }
  void setValue(const QString& value);
  QLineEdit& entry() const { return *entry_; }

 signals:
  void valueWritten(const QString& value);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void commit();

  QString label_;
  QString value_;
  QLineEdit* entry_;
};

// A magnifying glass, the text (written to the binding on every keystroke) and, while there is
// text, a "Clear search" button.
class GSearchField : public QWidget {
  Q_OBJECT

 public:
  GSearchField(const QString& prompt, const QString& text, QWidget* parent = nullptr);

  QString text() const { return entry_->text(); }
  void setText(const QString& text);
  QLineEdit& entry() const { return *entry_; }
  GIconButton& clearButton() const { return *clear_; }

 signals:
  void textWritten(const QString& text);

 private:
  QString prompt_;
  QLineEdit* entry_;
  GIconButton* clear_;
};

// A multi-line editor over a private entry text. Ctrl+Return always finishes; with
// `returnCommits`, Return without Shift or Alt finishes too. Escape drops the edits. Editing ends
// (and `onEnd` runs) once in the editor's life when `onEnd` is given; focus loss and removal from
// the screen (a hide that is not spontaneous, or destruction) commit while it has not ended.
class GTextEditor : public QWidget {
  Q_OBJECT

 public:
  using OnEnd = std::function<void(bool committed)>;

  GTextEditor(const QString& label, const QString& value, int minHeight, bool autofocus, bool returnCommits,
              OnEnd onEnd = {}, QWidget* parent = nullptr);
  ~GTextEditor() override;

  QString value() const { return value_; }
  void setValue(const QString& value);
  QPlainTextEdit& editor() const { return *editor_; }
  // As tall as the minimum height asks; taller only when its container stretches it.
  QSize sizeHint() const override;
  bool ended() const { return ended_; }

 signals:
  void valueWritten(const QString& value);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void end(bool commit);
  void cancel();
  void finish(bool committed);
  void removed();

  QString label_;
  QString value_;
  bool autofocus_;
  bool returnCommits_;
  OnEnd onEnd_;
  bool ended_ = false;
  bool removed_ = false;
  bool shownOnce_ = false;
  QPlainTextEdit* editor_;
};

// The command palette's query: borderless, sans 14 semibold, focused when first shown. Return
// submits (also empty), Up and Down move by one, Escape cancels; those keys are taken before the
// line edit sees them.
class GCommandField : public QLineEdit {
  Q_OBJECT

 public:
  GCommandField(const QString& prompt, std::function<void()> submit, std::function<void(int)> move,
                std::function<void()> cancel, QWidget* parent = nullptr);

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  std::function<void()> submit_;
  std::function<void(int)> move_;
  std::function<void()> cancel_;
  bool shownOnce_ = false;
};

}  // namespace zoetra
