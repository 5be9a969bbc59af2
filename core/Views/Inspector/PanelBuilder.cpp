// Panels described on every run, their widgets kept wherever they still match.
#include "Views/Inspector/PanelBuilder.h"

#include <QBoxLayout>
#include <QMetaObject>
#include <cassert>

#include "App/Model/Transport/PlayheadClock.h"
#include "DesignSystem/Components/GColorWell.h"
#include "DesignSystem/Components/GInspector.h"
#include "DesignSystem/Components/GNumberField.h"
#include "DesignSystem/Components/GSegmented.h"
#include "DesignSystem/Components/GSlider.h"
#include "DesignSystem/Components/GTextInput.h"
#include "DesignSystem/Components/GTooltip.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"

namespace zoetra {

// Turns a panel description that is repeated in full on every run into a stable tree of widgets.
// Each described control goes through place, which finds its node by key and makes a new widget
// only if there is none or its identity changed. Containers collect their children while their
// content runs and then arrange them with layOut; finish applies enabled states and tooltips and
// deletes what the run did not mention. User edits travel back through written, which calls the
// latest action and schedules another run. InspectorPanel owns the builder and merges rebuild
// requests into one queued run.
struct PanelBuilder::Control::Node {
  QString key;
  // The kind of control and the properties that can only be set by making a new widget. A
  // different string under the same key means replacement.
  QString identity;
  // Becomes null when the widget is destroyed elsewhere, for example along with its parent, so a
  // later delete does nothing and place makes a new one.
  QPointer<QWidget> widget;
  // Containers: where the children go (a box layout, or the row's control place).
  QBoxLayout* body = nullptr;
  // Set for a row only. It makes layOut hand over a single control instead of filling a box
  // layout.
  GInspectorRow* row = nullptr;
  // Plain pointers into nodes_, which owns the nodes. They stay valid because a node that survives
  // a run lists only nodes described in that same run.
  std::vector<Node*> children;  // described by the current run, in order
  // The latest run's action. The widget's signal is connected once and reads this field, so a new
  // action needs no new connection.
  std::function<void(const QVariant&)> write;
  std::function<QString(double)> format;  // a slider's value text
  // What the run states; applied when it ends.
  bool enabled = true;
  QString tooltip;
  Qt::Alignment alignment;
  int stretch = 0;
  // What was applied.
  QString shownTooltip;
  QPointer<GTooltip> tooltipObject;
  // Equal to generation_ means described in the current run; a smaller number marks the node for
  // removal in finish.
  int seen = -1;  // the run that described it
  int made = -1;  // the run that made its widget
};

namespace {

// The separator keeps neighbouring parts apart: {"ab", "c"} and {"a", "bc"} would otherwise give
// the same identity.
QString joined(std::initializer_list<QString> parts) { return QStringList(parts).join(QChar(0x1f)); }

// Compares by position, so the same options in another order count as changed. The size check
// comes first because the loop indexes both lists.
bool sameOptions(const QList<GSelectOption>& a, const QList<GSelectOption>& b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    if (a[i].value != b[i].value || a[i].title != b[i].title || a[i].detail != b[i].detail ||
        a[i].section != b[i].section || a[i].previewFont != b[i].previewFont)
      return false;
  }
  return true;
}

QString toneName(GBadgeTone tone) { return QString::number(static_cast<int>(tone)); }

}  // namespace

// --- Control ---

PanelBuilder::Control& PanelBuilder::Control::enabled(bool on) {
  // Only recorded here and applied in finish. place sets it back to true on each run, so a control
  // that should stay disabled must say so every time.
  node_->enabled = on;
  return *this;
}

PanelBuilder::Control& PanelBuilder::Control::tooltip(const QString& text) {
  node_->tooltip = text;
  return *this;
}

PanelBuilder::Control& PanelBuilder::Control::align(Qt::Alignment alignment) {
  // Read when the enclosing container is laid out, so it has to be set before that container's
  // content returns. The same holds for the stretch.
  node_->alignment = alignment;
  return *this;
}

PanelBuilder::Control& PanelBuilder::Control::stretch(int factor) {
  node_->stretch = factor;
  return *this;
}

QWidget* PanelBuilder::Control::widget() const { return node_->widget; }

// --- Builder ---

PanelBuilder::PanelBuilder(InspectorPanel& panel, QBoxLayout& root)
    : panel_(panel), root_(std::make_unique<Node>()) {
  // The root stands for the panel itself. It is kept outside nodes_, so finish neither deletes it
  // nor changes its enabled state.
  root_->widget = &panel;
  root_->body = &root;
}

PanelBuilder::~PanelBuilder() = default;

PanelBuilder::Node* PanelBuilder::node(const QString& key) const {
  const auto found = nodes_.find(key);
  return found == nodes_.end() ? nullptr : found->second.get();
}

QWidget* PanelBuilder::widget(const QString& key) const {
  const Node* found = node(key);
  // A node left over from the previous run and not yet described in this one gives null, as does
  // an unknown key.
  return found && found->seen == generation_ ? found->widget.data() : nullptr;
}

void PanelBuilder::run(const Content& describe) {
  // A new number makes all nodes stale at once; place then marks those that are described again.
  ++generation_;
  root_->children.clear();
  open_ = root_.get();
  describe();
  // The nested containers were laid out as their content ended, so the root comes last. Every kept
  // widget has reached its new parent by the time finish deletes anything.
  layOut(*root_);
  // Outside a run there is no container to add to, and the assertion in place relies on this being
  // null.
  open_ = nullptr;
  finish();
}

// Finds or makes the widget for a key and adds it to the open container. A kept widget retains its
// internal state, while everything the run states is reset here and must be described again. The
// caller then updates the value and sets the action.
PanelBuilder::Control PanelBuilder::place(const QString& key, const QString& identity,
                                          const std::function<Made()>& make) {
  assert(open_ && "controls are described only during a run");
  QString unique = key;
  if (Node* existing = node(unique); existing && existing->seen == generation_) {
    // Two controls under one key would share one widget; the second gets its own.
    qWarning("inspector panel: the key %s is described twice in one run", qPrintable(key));
    int n = 2;
    while (node(unique + QStringLiteral("#%1").arg(n))) ++n;
    unique += QStringLiteral("#%1").arg(n);
  }
  // The map holds pointers, so a node's address does not change as other keys are added. The
  // signal connections depend on this, since they capture the node.
  std::unique_ptr<Node>& slot = nodes_[unique];
  if (!slot) {
    slot = std::make_unique<Node>();
    slot->key = unique;
  }
  Node& entry = *slot;
  // For example, a button whose title changes under the same key gets a new widget, while one
  // whose on state changes keeps its own.
  if (!entry.widget || entry.identity != identity) {
    // Deletion waits until finish: the old widget may be a container that still holds children
    // this run goes on using.
    if (entry.widget) replaced_.push_back(entry.widget);
    // Lets the make function reach its node, which slider needs for its value text. Cleared right
    // after, as it has a meaning only during that call.
    making_ = &entry;
    const Made made = make();
    making_ = nullptr;
    entry.widget = made.widget;
    entry.body = made.body;
    entry.row = made.row;
    entry.widget->setObjectName(unique);
    entry.identity = identity;
    entry.made = generation_;
    // The new widget has no tooltip yet. With the old text left here, finish would see no
    // difference and attach nothing.
    entry.shownTooltip.clear();
    entry.tooltipObject = nullptr;
  }
  entry.seen = generation_;
  entry.enabled = true;
  entry.tooltip.clear();
  entry.alignment = {};
  entry.stretch = 0;
  entry.children.clear();
  // The caller sets the new action after it has updated the value, so a write signal raised by
  // that update would find no action to call.
  entry.write = nullptr;
  open_->children.push_back(&entry);
  return Control(&entry);
}

// Brings a container's layout in line with its described children while moving as little as
// possible. From A, B, C with the description C, A: B is taken out, C is moved to index 0, and A
// is then already at index 1.
void PanelBuilder::layOut(Node& container) {
  if (container.row) {
    // A row holds one control; a second one is a description error, and is left out.
    assert(container.children.size() <= 1 && "a row holds one control; describe an hstack for more");
    if (!container.children.empty()) container.row->setControl(container.children.front()->widget);
    return;
  }
  QBoxLayout* layout = container.body;
  if (!layout) return;
  // Widgets no longer described here leave the layout first (they are deleted or moved); spacers
  // (an hstack's trailing stretch) stay.
  for (int i = layout->count() - 1; i >= 0; --i) {
    QWidget* held = layout->itemAt(i)->widget();
    if (!held) continue;
    const bool described = std::any_of(container.children.begin(), container.children.end(),
                                       [held](const Node* child) { return child->widget == held; });
    // Deletes the layout item, not the widget. The widget lives on until finish removes it or
    // another container takes it in.
    if (!described) delete layout->takeAt(i);
  }
  for (int i = 0; i < static_cast<int>(container.children.size()); ++i) {
    const Node& child = *container.children[static_cast<std::size_t>(i)];
    QWidget* widget = child.widget;
    const int at = layout->indexOf(widget);
    // The positions before i are already right, so i is never past the end, and a trailing spacer
    // is pushed along behind the inserted widgets.
    if (at != i) {
      if (at >= 0) layout->removeWidget(widget);
      layout->insertWidget(i, widget, child.stretch, child.alignment);
      continue;
    }
    // A widget already in place still needs these two checks, because its alignment or stretch may
    // differ from the last run.
    if (layout->itemAt(i)->alignment() != child.alignment) layout->setAlignment(widget, child.alignment);
    if (layout->stretch(i) != child.stretch) layout->setStretch(i, child.stretch);
  }
  // An hstack's trailing spacer gives way to a stretched child, which then takes all the room.
  const int last = layout->count() - 1;
  if (last >= 0 && layout->itemAt(last)->spacerItem()) {
    const bool stretched = std::any_of(container.children.begin(), container.children.end(),
                                       [](const Node* child) { return child->stretch > 0; });
    // With no stretched child the spacer takes the spare room and the children pack at the start.
    // With one, the spacer's 0 leaves that room to the child.
    layout->setStretch(last, stretched ? 0 : 1);
  }
}

// Closes a run: removes the nodes it did not describe, applies enabled state and tooltips to the
// others, then deletes the replaced widgets. It must follow all layout, since deleting a container
// also deletes the widgets still inside it.
void PanelBuilder::finish() {
  for (auto it = nodes_.begin(); it != nodes_.end();) {
    Node& entry = *it->second;
    if (entry.seen != generation_) {
      // May already be null if a deleted container took this widget with it; deleting null does
      // nothing.
      delete entry.widget.data();
      it = nodes_.erase(it);
      continue;
    }
    // The test below reads the widget's own disabled flag. isEnabled() would not do, as it is also
    // false when only a parent is disabled.
    QWidget& widget = *entry.widget;
    // Only an explicit change: setEnabled(true) on an enabled widget would still disturb nothing,
    // but a disabled one set enabled and disabled again within a run would lose its state.
    if (widget.testAttribute(Qt::WA_ForceDisabled) == entry.enabled) widget.setEnabled(entry.enabled);
    // Compared with the text last applied, so an unchanged tooltip keeps its object from run to
    // run.
    if (entry.tooltip != entry.shownTooltip) {
      delete entry.tooltipObject.data();
      entry.tooltipObject = GTooltip::attach(widget, entry.tooltip, true);
      if (entry.tooltip.isEmpty()) widget.setAccessibleDescription({});
      entry.shownTooltip = entry.tooltip;
    }
    ++it;
  }
  // Children that are still described have been moved to the new container by now, so the old one
  // takes only its leftovers with it.
  for (const QPointer<QWidget>& old : replaced_) delete old.data();
  replaced_.clear();
}

// The one way back from a widget to the model. The rebuild is requested even if the action changed
// nothing, so a control showing a value the model did not take is set back to the model's value.
void PanelBuilder::written(Node& entry, const QVariant& value) {
  // Copied: the action may describe nothing, but it must not be replaced while it runs.
  const auto write = entry.write;
  if (write) write(value);
  panel_.scheduleRebuild();
}

// --- Containers ---

PanelBuilder::Control PanelBuilder::container(const QString& key, const QString& identity,
                                              const std::function<Made()>& make, const Content& content) {
  Control control = place(key, identity, make);
  // Remembering the outer container lets containers nest to any depth: each one restores its
  // parent before the next sibling is described.
  Node* previous = open_;
  open_ = control.node_;
  if (content) content();
  open_ = previous;
  // Done after the content because the children's alignment and stretch are set by calls chained
  // onto each of them.
  layOut(*control.node_);
  return control;
}

namespace {

// A bare stack for a container's children.
QBoxLayout* stackIn(QWidget& owner, QBoxLayout::Direction direction, int spacing, const QMargins& margins) {
  auto* layout = new QBoxLayout(direction, &owner);
  layout->setContentsMargins(margins);
  layout->setSpacing(spacing);
  return layout;
}

}  // namespace

PanelBuilder::Control PanelBuilder::section(const QString& key, std::optional<QString> title,
                                            std::optional<QString> icon, const Content& content) {
  // The "t" before the title keeps a missing title apart from an empty one. The stepper's "u" does
  // the same for its unit.
  const QString identity =
      joined({QStringLiteral("section"), title ? QStringLiteral("t") + *title : QString(),
              icon.value_or(QString())});
  return container(
      key, identity,
      [&] {
        auto* card = new GInspectorSection(title, icon);
        // The children get a widget of their own, so layOut, which takes out every widget it does
        // not know, cannot touch the card's other parts.
        auto* inner = new QWidget;
        QBoxLayout* body = stackIn(*inner, QBoxLayout::TopToBottom, GInspectorSection::spacing, {});
        card->addContent(inner);
        return Made{card, body};
      },
      content);
}

PanelBuilder::Control PanelBuilder::row(const QString& key, const QString& label, const Content& content) {
  return container(
      key, joined({QStringLiteral("row"), label}),
      [&] {
        // There is no box layout here; the third value is what sends layOut down the path for a
        // row.
        auto* made = new GInspectorRow(label, nullptr);
        return Made{made, nullptr, made};
      },
      content);
}

// The spacing is part of the identity, so a different spacing makes a new box. Its children keep
// their widgets and move over.
PanelBuilder::Control PanelBuilder::hstack(const QString& key, int spacing, const Content& content) {
  return container(
      key, joined({QStringLiteral("hstack"), QString::number(spacing)}),
      [&] {
        auto* box = new QWidget;
        QBoxLayout* body = stackIn(*box, QBoxLayout::LeftToRight, spacing, {});
        // Children pack at the leading edge; the stretch stays behind them.
        body->addStretch(1);
        return Made{box, body};
      },
      [&] {
        const std::size_t first = open_->children.size();
        if (content) content();
        // Runs after the content, so an alignment chosen by a child stands. Buttons already carry
        // one from pressable and keep it.
        for (std::size_t i = first; i < open_->children.size(); ++i)
          if (!open_->children[i]->alignment) open_->children[i]->alignment = Qt::AlignVCenter;
      });
}

PanelBuilder::Control PanelBuilder::vstack(const QString& key, int spacing, const QMargins& margins,
                                           const Content& content) {
  const QString identity = joined({QStringLiteral("vstack"), QString::number(spacing),
                                   QString::number(margins.left()), QString::number(margins.top()),
                                   QString::number(margins.right()), QString::number(margins.bottom())});
  return container(
      key, identity,
      [&] {
        auto* box = new QWidget;
        return Made{box, stackIn(*box, QBoxLayout::TopToBottom, spacing, margins)};
      },
      content);
}

// The initial state counts only when the widget is made. It is left out of the identity, so a
// later change of it neither replaces the widget nor resets what the user has opened or closed.
PanelBuilder::Control PanelBuilder::disclosure(const QString& key, const QString& title,
                                               bool initiallyExpanded, const Content& content) {
  return container(
      key, joined({QStringLiteral("disclosure"), title}),
      [&] {
        auto* inner = new QWidget;
        QBoxLayout* body = stackIn(*inner, QBoxLayout::TopToBottom, GInspectorSection::spacing, {});
        return Made{new GDisclosure(title, initiallyExpanded, inner), body};
      },
      content);
}

// --- Controls ---

bool PanelBuilder::fresh(const Control& control) const { return control.node_->made == generation_; }

// Label, bounds, step and unit are fixed when the field is made, so raising the upper bound from
// 100 to 200 replaces it. A new value alone is set on the existing field.
PanelBuilder::Control PanelBuilder::stepper(const QString& key, const Stepper& spec,
                                            std::function<void(qint64)> write) {
  const QString identity =
      joined({QStringLiteral("stepper"), spec.label, QString::number(spec.lower), QString::number(spec.upper),
              QString::number(spec.step), spec.unit ? QStringLiteral("u") + *spec.unit : QString()});
  Control control = place(key, identity, [&] {
    return Made{new GStepperField(spec.label, spec.value, StepperModel{spec.lower, spec.upper, spec.step},
                                  spec.unit)};
  });
  auto* field = static_cast<GStepperField*>(control.widget());
  Node* entry = control.node_;
  // Connected for a new widget only. A kept one would gain a connection per run, and one edit
  // would then write several times.
  if (fresh(control)) {
    QObject::connect(field, &GStepperField::valueWritten, field,
                     [this, entry](qint64 value) { written(*entry, QVariant::fromValue(value)); });
  } else if (field->value() != spec.value) {
    // Replaces typed text: only for a value that really changed.
    field->setValue(spec.value);
  }
  // Adapts the typed action to the common QVariant form that written passes on. The other value
  // controls do the same.
  entry->write = [write = std::move(write)](const QVariant& value) {
    if (write) write(value.value<qint64>());
  };
  return control;
}

PanelBuilder::Control PanelBuilder::slider(const QString& key, const Slider& spec,
                                           std::function<void(double)> write) {
  const QString identity =
      joined({QStringLiteral("slider"), spec.label, QString::number(spec.lower), QString::number(spec.upper),
              QString::number(spec.step), QString::number(spec.ticks), QString::number(int(spec.showsFill)),
              QString::number(int(spec.labelHidden))});
  Control control = place(key, identity, [&] {
    // The value text comes from the latest run's format.
    Node* making = making_;
    return Made{new GSlider(spec.label, spec.value, SliderModel{spec.lower, spec.upper, spec.step},
                            spec.ticks, spec.showsFill, spec.labelHidden, [making](double value) {
                              return making->format ? making->format(value) : QString::number(value);
                            })};
  });
  Node* entry = control.node_;
  auto* slider = static_cast<GSlider*>(control.widget());
  entry->format = spec.format;
  if (fresh(control)) {
    QObject::connect(slider, &GSlider::valueWritten, slider,
                     [this, entry](double value) { written(*entry, QVariant(value)); });
  } else {
    // The format may have changed while the value did not, and setValue below would then be
    // skipped, so a repaint is requested here.
    slider->update();
  }
  if (slider->value() != spec.value) slider->setValue(spec.value);
  entry->write = [write = std::move(write)](const QVariant& value) {
    if (write) write(value.toDouble());
  };
  return control;
}

// Selection and options are not part of the identity, so a changed list updates the control in
// place instead of replacing it.
PanelBuilder::Control PanelBuilder::select(const QString& key, const QString& label,
                                           const QVariant& selection, const QList<GSelectOption>& options,
                                           std::function<void(const QVariant&)> write) {
  Control control = place(key, joined({QStringLiteral("select"), label}),
                          [&] { return Made{new GSelect(label, selection, options)}; });
  auto* select = static_cast<GSelect*>(control.widget());
  Node* entry = control.node_;
  if (fresh(control)) {
    QObject::connect(select, &GSelect::selectionWritten, select,
                     [this, entry](const QVariant& value) { written(*entry, value); });
  } else {
    // The options go first, so that the selection is compared and set against the new list.
    if (!sameOptions(select->options(), options)) select->setOptions(options);
    if (select->selection() != selection) select->setSelection(selection);
  }
  entry->write = std::move(write);
  return control;
}

PanelBuilder::Control PanelBuilder::checkbox(const QString& key, const QString& title, bool on,
                                             std::function<void(bool)> write) {
  Control control =
      place(key, joined({QStringLiteral("checkbox"), title}), [&] { return Made{new GCheckbox(title, on)}; });
  auto* box = static_cast<GCheckbox*>(control.widget());
  Node* entry = control.node_;
  if (fresh(control)) {
    // `clicked` is the person's toggle only; setOn below would also emit `toggled`.
    QObject::connect(box, &QAbstractButton::clicked, box,
                     [this, entry](bool checked) { written(*entry, checked); });
  } else if (box->isOn() != on) {
    box->setOn(on);
  }
  entry->write = [write = std::move(write)](const QVariant& value) {
    if (write) write(value.toBool());
  };
  return control;
}

PanelBuilder::Control PanelBuilder::segmented(const QString& key, const QString& label,
                                              const QVariant& selection,
                                              const QList<std::pair<QVariant, QString>>& options,
                                              bool compact, std::function<void(const QVariant&)> write) {
  QStringList identity{QStringLiteral("segmented"), label, QString::number(int(compact))};
  // The options belong to the identity here, unlike in select: adding, renaming or reordering a
  // segment makes a new widget, and only the selection is updated in place.
  for (const auto& [value, title] : options) identity << value.toString() << title;
  Control control = place(key, identity.join(QChar(0x1f)),
                          [&] { return Made{new GSegmented(label, selection, options, compact)}; });
  auto* segments = static_cast<GSegmented*>(control.widget());
  Node* entry = control.node_;
  if (fresh(control)) {
    QObject::connect(segments, &GSegmented::selectionWritten, segments,
                     [this, entry](const QVariant& value) { written(*entry, value); });
  } else if (segments->selection() != selection) {
    segments->setSelection(selection);
  }
  entry->write = std::move(write);
  return control;
}

// The on state is left out of the identity, so toggling keeps the widget. A change of title,
// image, role or size replaces it.
PanelBuilder::Control PanelBuilder::button(const QString& key, const Button& spec,
                                           std::function<void()> action) {
  const QString identity =
      joined({QStringLiteral("button"), spec.title, spec.systemImage,
              QString::number(static_cast<int>(spec.role)), QString::number(static_cast<int>(spec.size))});
  return pressable(
      key, identity,
      [&] { return new GButton(spec.title, spec.systemImage, spec.role, spec.size, spec.isOn); }, spec.isOn,
      std::move(action));
}

PanelBuilder::Control PanelBuilder::iconButton(const QString& key, const IconButton& spec,
                                               std::function<void()> action) {
  const QString identity =
      joined({QStringLiteral("icon"), spec.systemImage, spec.label,
              QString::number(static_cast<int>(spec.role)), QString::number(static_cast<int>(spec.size))});
  return pressable(
      key, identity,
      [&] { return new GIconButton(spec.systemImage, spec.label, spec.role, spec.size, spec.isOn); },
      spec.isOn, std::move(action));
}

// The shared part of both button kinds. The make function supplies the concrete widget, and the
// rest works through the common base class.
PanelBuilder::Control PanelBuilder::pressable(const QString& key, const QString& identity,
                                              const std::function<GButtonBase*()>& make, bool isOn,
                                              std::function<void()> action) {
  Control control = place(key, identity, [&] { return Made{make()}; });
  Node* entry = control.node_;
  auto* button = static_cast<GButtonBase*>(control.widget());
  // Set once per widget. It goes through written, so a press runs the latest action and then
  // schedules a rebuild; the empty value is ignored.
  if (fresh(control)) button->setAction([this, entry] { written(*entry, {}); });
  if (button->isOn() != isOn) button->setOn(isOn);
  entry->write = [action = std::move(action)](const QVariant&) {
    if (action) action();
  };
  // Buttons keep their own width at the leading edge of a stack.
  entry->alignment = Qt::AlignLeft;
  return control;
}

PanelBuilder::Control PanelBuilder::textEditor(const QString& key, const TextEditor& spec,
                                               std::function<void(const QString&)> write) {
  const QString identity =
      joined({QStringLiteral("editor"), spec.label, QString::number(spec.minHeight),
              QString::number(int(spec.autofocus)), QString::number(int(spec.returnCommits))});
  Control control = place(key, identity, [&] {
    return Made{new GTextEditor(spec.label, spec.value, spec.minHeight, spec.autofocus, spec.returnCommits)};
  });
  Node* entry = control.node_;
  auto* editor = static_cast<GTextEditor*>(control.widget());
  // The text is replaced only when it differs from the description. After an edit the model has
  // accepted, the next run finds equal text and leaves the editor alone.
  if (fresh(control)) {
    QObject::connect(editor, &GTextEditor::valueWritten, editor,
                     [this, entry](const QString& value) { written(*entry, value); });
  } else if (editor->value() != spec.value) {
    editor->setValue(spec.value);
  }
  entry->write = [write = std::move(write)](const QVariant& value) {
    if (write) write(value.toString());
  };
  return control;
}

// Whether transparency is allowed is fixed when the well is made; the colour itself is updated in
// place.
PanelBuilder::Control PanelBuilder::colorWell(const QString& key, const QString& label, const QString& hex,
                                              bool allowsTransparent,
                                              std::function<void(const QString&)> write) {
  Control control =
      place(key, joined({QStringLiteral("color"), label, QString::number(int(allowsTransparent))}),
            [&] { return Made{new GColorWell(label, hex, allowsTransparent)}; });
  Node* entry = control.node_;
  auto* well = static_cast<GColorWell*>(control.widget());
  if (fresh(control)) {
    QObject::connect(well, &GColorWell::hexWritten, well,
                     [this, entry](const QString& value) { written(*entry, value); });
  } else if (well->hex() != hex) {
    well->setHex(hex);
  }
  entry->write = [write = std::move(write)](const QVariant& value) {
    if (write) write(value.toString());
  };
  return control;
}

// The tone is part of the identity and the text is not: a new message reuses the line, a new tone
// replaces it. No action is set, as the line only displays.
PanelBuilder::Control PanelBuilder::status(const QString& key, const QString& text, GBadgeTone tone) {
  Control control = place(key, joined({QStringLiteral("status"), toneName(tone)}),
                          [&] { return Made{new GStatusLine(text, tone)}; });
  auto* line = static_cast<GStatusLine*>(control.widget());
  if (line->text() != text) line->setText(text);
  return control;
}

PanelBuilder::Control PanelBuilder::valueField(const QString& key, const QString& text) {
  Control control = place(key, QStringLiteral("value"), [&] { return Made{new GValueField(text)}; });
  auto* field = static_cast<GValueField*>(control.widget());
  if (field->text() != text) field->setText(text);
  return control;
}

PanelBuilder::Control PanelBuilder::spacer(const QString& key) {
  Control control = place(key, QStringLiteral("spacer"), [] {
    auto* space = new QWidget;
    space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    return Made{space};
  });
  // The stretch of 1 makes an enclosing hstack set its own trailing spacer to 0, so what follows
  // this spacer moves to the far edge.
  return control.stretch(1);
}

// --- InspectorPanel ---

InspectorPanel::InspectorPanel(int spacing, QWidget* parent) : QWidget(parent) {
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(spacing);
  // Nothing is described yet, because build is virtual and the derived class does not exist at
  // this point. The derived constructor makes the first run.
  builder_ = std::make_unique<PanelBuilder>(*this, *stack);
  connect(&ZoetraThemeManager::shared(), &ZoetraThemeManager::paletteChanged, this,
          &InspectorPanel::scheduleRebuild);
}

InspectorPanel::~InspectorPanel() = default;

void InspectorPanel::rebuildNow() {
  // Cleared before the run, so a request made during it queues another one, and a call already
  // queued finds nothing left to do.
  pending_ = false;
  ++runs_;
  builder_->run([this] { build(*builder_); });
}

// Several requests before the next pass of the event loop give a single run. Queuing also lets a
// widget finish its own signal before a run may delete it.
void InspectorPanel::scheduleRebuild() {
  if (pending_) return;
  pending_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (pending_) rebuildNow();
      },
      Qt::QueuedConnection);
}

// For panels that show values read at the playhead, which change as time moves even when the
// project does not.
void InspectorPanel::followClock(const PlayheadClock& clock) { observe(&clock, &PlayheadClock::timeChanged); }

}  // namespace zoetra

#include "moc_PanelBuilder.cpp"
