// Tests of what the settings portal's values mean for the system appearance.
#include <gtest/gtest.h>

#include <QDBusVariant>

#include "DesignSystem/Theme/PortalSystemAppearance.h"

namespace zoetra {
namespace {

// One target goes through the whole table, so each row lists the state left by all the steps up to
// it, not just the effect of its own value. Inserting or moving a row can change what the later
// rows must expect.
TEST(SystemAppearance, PortalValuesTurnOnlyTheirOwnFlag) {
  const QString appearance = "org.freedesktop.appearance";
  const QString interface = "org.gnome.desktop.interface";
  struct Step {
    const char* what;
    QString nameSpace;  // empty: the power-saver property
    QString key;
    QVariant value;
    bool dark, contrast, reduce, lowPower;  // after the step
  };
  // Contrast shows the carry-over: "high contrast" turns it on and nothing later turns it off, so
  // it stays true to the last row. The text "1" comes straight after a dark step and is expected
  // to give false, which proves that a value of the wrong type resets the flag instead of leaving
  // it.
  const Step steps[] = {
      {"prefer dark", appearance, "color-scheme", QVariant(1u), true, false, false, false},
      {"unrelated key", appearance, "accent-color", QVariant(1u), true, false, false, false},
      {"prefer light", appearance, "color-scheme", QVariant(2u), false, false, false, false},
      {"double-wrapped dark", appearance, "color-scheme", QVariant::fromValue(QDBusVariant(QVariant(1u))),
       true, false, false, false},
      {"text is no preference", appearance, "color-scheme", QVariant(QString("1")), false, false, false,
       false},
      {"high contrast", appearance, "contrast", QVariant(1u), false, true, false, false},
      {"same key elsewhere", interface, "contrast", QVariant(0u), false, true, false, false},
      {"animations off", interface, "enable-animations", QVariant(false), false, true, true, false},
      {"animations on", interface, "enable-animations", QVariant(true), false, true, false, false},
      {"animations text", interface, "enable-animations", QVariant(QString("false")), false, true, false,
       false},
      {"power saver", {}, {}, QVariant(true), false, true, false, true},
      {"power saver wrapped off",
       {},
       {},
       QVariant::fromValue(QDBusVariant(QVariant(false))),
       false,
       true,
       false,
       false},
      {"power saver number", {}, {}, QVariant(1), false, true, false, false},
  };
  SystemAppearance target;
  for (const Step& step : steps) {
    // Rows with an empty name space go to applyPowerSaver, which takes no key, so their key is
    // left empty too.
    if (step.nameSpace.isEmpty()) {
      PortalSystemAppearance::applyPowerSaver(target, step.value);
    } else {
      PortalSystemAppearance::applySetting(target, step.nameSpace, step.key, step.value);
    }
    // All four flags are compared after every step, so a value that also moved a neighbouring flag
    // is caught at the row that did it.
    EXPECT_EQ(target.dark(), step.dark) << step.what;
    EXPECT_EQ(target.increasedContrast(), step.contrast) << step.what;
    EXPECT_EQ(target.reduceMotion(), step.reduce) << step.what;
    EXPECT_EQ(target.lowPower(), step.lowPower) << step.what;
  }
}

TEST(SystemAppearance, SignalsOnlyChanges) {
  SystemAppearance target;
  int darkSignals = 0;
  QObject::connect(&target, &SystemAppearance::darkChanged, [&darkSignals] { ++darkSignals; });
  // The flag starts out false, so this call is silent. The next one counts 1, the repeated true
  // adds nothing, and the return to false makes 2.
  target.setDark(false);
  target.setDark(true);
  target.setDark(true);
  target.setDark(false);
  EXPECT_EQ(darkSignals, 2);
}

}  // namespace
}  // namespace zoetra
