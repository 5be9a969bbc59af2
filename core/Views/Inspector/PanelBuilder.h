// PanelBuilder and InspectorPanel: an inspector panel describes its content on every run, and the
// builder keeps the last run's widgets wherever they still match, updating them in place.
#pragma once

#include <QList>
#include <QMargins>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GControls.h"
#include "DesignSystem/Components/GSelect.h"

class QBoxLayout;

namespace zoetra {

class GInspectorRow;
class GTooltip;
class InspectorPanel;
class PlayheadClock;

// Remaking the widgets on every change would end a slider drag, close an open select and drop
// typed text, so a run only describes: sections, rows and controls in order, each under a key
// (a field, or an object id plus a field) that is unique in the panel. A described control whose
// key and kind match a widget of the last run keeps that widget, which is updated through its
// setter only where the value differs; a change of what a control is made with (its title, tone,
// role, range) makes it anew; keys a run leaves out are deleted at the end of the run.
//
// Write actions are replaced on every run, so they see the values of the run that described them;
// after each write the panel runs again on the next turn, so a control the model did not follow
// (an edit that changed nothing) shows the model's value again. Main thread only.
class PanelBuilder {
 public:
  using Content = std::function<void()>;

  // What every run states anew about one described widget; the defaults hold unless a run says
  // otherwise, and take effect when the run ends.
  class Control {
   public:
    Control& enabled(bool on);
    // The hover tooltip, also the accessible description; empty for none.
    Control& tooltip(const QString& text);
    // Where the widget sits in its stack (none: it fills the stack's width).
    Control& align(Qt::Alignment alignment);
    // Its share of the room a stack has left over. In an hstack, stretched children take all of
    // it (the trailing spacer that packs children at the leading edge then gets none).
    Control& stretch(int factor);
    QWidget* widget() const;

   private:
    friend class PanelBuilder;
    struct Node;
    explicit Control(Node* node) : node_(node) {}
    Node* node_;
  };

  struct Stepper {
    QString label;
    qint64 value = 0;
    qint64 lower = 0;
    qint64 upper = 100;
    qint64 step = 1;
    std::optional<QString> unit;
  };

  struct Slider {
    QString label;
    double value = 0;
    double lower = 0;
    double upper = 1;
    double step = 1;
    int ticks = 0;
    bool showsFill = true;
    bool labelHidden = false;
    std::function<QString(double)> format;

    // Without ticks or fill, its label shown.
    static Slider plain(const QString& label, double value, double lower, double upper, double step,
                        std::function<QString(double)> format) {
      return {label, value, lower, upper, step, 0, false, false, std::move(format)};
    }
  };

  struct Button {
    Button(QString title, QString systemImage = {}, GButtonRole role = GButtonRole::secondary,
           GButtonSize size = GButtonSize::small, bool isOn = false)
        : title(std::move(title)), systemImage(std::move(systemImage)), role(role), size(size), isOn(isOn) {}
    QString title;
    QString systemImage;
    GButtonRole role;
    GButtonSize size;
    bool isOn;
  };

  struct TextEditor {
    QString label;
    QString value;
    int minHeight = 64;
    bool autofocus = false;
    bool returnCommits = false;
  };

  struct IconButton {
    QString systemImage;
    QString label;
    GButtonRole role = GButtonRole::ghost;
    GButtonSize size = GButtonSize::small;
    bool isOn = false;
  };

  explicit PanelBuilder(InspectorPanel& panel, QBoxLayout& root);
  ~PanelBuilder();
  PanelBuilder(const PanelBuilder&) = delete;
  PanelBuilder& operator=(const PanelBuilder&) = delete;

  // --- Containers; `content` describes their children in order ---
  // A section card; without title and icon a plain block.
  Control section(const QString& key, std::optional<QString> title, std::optional<QString> icon,
                  const Content& content);
  // A labelled row around the one control `content` describes (an hstack for several).
  Control row(const QString& key, const QString& label, const Content& content);
  Control hstack(const QString& key, int spacing, const Content& content);
  Control vstack(const QString& key, int spacing, const QMargins& margins, const Content& content);
  // Its expansion is the widget's own: set when made, kept through later runs.
  Control disclosure(const QString& key, const QString& title, bool initiallyExpanded,
                     const Content& content);

  // --- Controls ---
  Control stepper(const QString& key, const Stepper& spec, std::function<void(qint64)> write);
  Control slider(const QString& key, const Slider& spec, std::function<void(double)> write);
  Control select(const QString& key, const QString& label, const QVariant& selection,
                 const QList<GSelectOption>& options, std::function<void(const QVariant&)> write);
  Control checkbox(const QString& key, const QString& title, bool on, std::function<void(bool)> write);
  // A change of the options or of `compact` makes it anew.
  Control segmented(const QString& key, const QString& label, const QVariant& selection,
                    const QList<std::pair<QVariant, QString>>& options, bool compact,
                    std::function<void(const QVariant&)> write);
  Control button(const QString& key, const Button& spec, std::function<void()> action);
  Control iconButton(const QString& key, const IconButton& spec, std::function<void()> action);
  // The editor keeps its working copy through later runs; a run replaces it only with a value
  // that really changed.
  Control textEditor(const QString& key, const TextEditor& spec, std::function<void(const QString&)> write);
  Control colorWell(const QString& key, const QString& label, const QString& hex, bool allowsTransparent,
                    std::function<void(const QString&)> write);
  Control status(const QString& key, const QString& text, GBadgeTone tone);
  Control valueField(const QString& key, const QString& text);
  // A flexible space: in an hstack it pushes the children after it to the trailing edge.
  Control spacer(const QString& key);
  // A widget of the panel's own: `make` runs when the key is new or `identity` changed; `update`
  // runs on every run, on the kept or new widget.
  template <class W>
  Control custom(const QString& key, const QString& identity, const std::function<W*()>& make,
                 const std::function<void(W&)>& update = {}) {
    Control control = place(key, QStringLiteral("custom:") + identity, [&] { return Made{make()}; });
    if (update) update(*static_cast<W*>(control.widget()));
    return control;
  }

  // --- Runs (called by InspectorPanel) ---
  void run(const Content& describe);
  // The widget described under `key` by the last run.
  QWidget* widget(const QString& key) const;

 private:
  using Node = Control::Node;
  // A new widget, and for a container where its children go.
  struct Made {
    QWidget* widget = nullptr;
    QBoxLayout* body = nullptr;
    GInspectorRow* row = nullptr;
  };
  Control place(const QString& key, const QString& identity, const std::function<Made()>& make);
  // Opens a container, runs its content and lays its children out in order.
  Control container(const QString& key, const QString& identity, const std::function<Made()>& make,
                    const Content& content);
  void layOut(Node& container);
  // A push button of either kind: a press runs the run's action, the on look follows the run.
  Control pressable(const QString& key, const QString& identity, const std::function<GButtonBase*()>& make,
                    bool isOn, std::function<void()> action);
  // Whether the control's widget was made by this run.
  bool fresh(const Control& control) const;
  void finish();
  // Calls the node's current write action, then asks the panel for another run.
  void written(Node& node, const QVariant& value);
  Node* node(const QString& key) const;

  InspectorPanel& panel_;
  std::map<QString, std::unique_ptr<Node>> nodes_;
  std::unique_ptr<Node> root_;
  Node* open_ = nullptr;    // the container being described
  Node* making_ = nullptr;  // the node whose widget is being made
  std::vector<QPointer<QWidget>> replaced_;
  int generation_ = 0;
};

// The base of every inspector panel: a vertical stack the builder fills. A subclass's constructor
// connects what it observes and ends with rebuildNow(); later runs come at most once per turn of
// the event loop after an observed signal, a theme change or a write of one of its controls.
class InspectorPanel : public QWidget {
  Q_OBJECT

 public:
  explicit InspectorPanel(int spacing = 0, QWidget* parent = nullptr);
  ~InspectorPanel() override;

  void rebuildNow();
  void scheduleRebuild();
  bool rebuildPending() const { return pending_; }
  // How many runs there were.
  int runs() const { return runs_; }

  // Test hook: the widget described under `key` by the last run, as W.
  QWidget* widget(const QString& key) const { return builder_->widget(key); }
  template <class W>
  W* find(const QString& key) const {
    return qobject_cast<W*>(widget(key));
  }

 protected:
  virtual void build(PanelBuilder& builder) = 0;
  template <class Sender, class Signal>
  void observe(const Sender* sender, Signal signal) {
    connect(sender, signal, this, &InspectorPanel::scheduleRebuild);
  }
  // For sections that follow the playhead.
  void followClock(const PlayheadClock& clock);

 private:
  std::unique_ptr<PanelBuilder> builder_;
  bool pending_ = false;
  int runs_ = 0;
};

}  // namespace zoetra
