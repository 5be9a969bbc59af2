// Tests of theme ids (parsing, the stored record) and the built-in theme table.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <unordered_set>

#include "DesignSystem/Theme/ZoetraHex.h"
#include "DesignSystem/Theme/ZoetraThemeDefinition.h"

namespace zoetra {
namespace {

using Family = ZoetraThemeFamily;
using Role = ZoetraColorRole;

// Every family takes two neighbouring places, light before dark, so the first two entries and the
// last two pin both ends of the order.
TEST(ThemeID, AllSixteenInPickerOrderAndEachRoundTrips) {
  const auto& all = ZoetraThemeID::all();
  ASSERT_EQ(all.size(), 16u);
  EXPECT_EQ(all[0].rawValue(), "zoetra-light");
  EXPECT_EQ(all[1].rawValue(), "zoetra-dark");
  EXPECT_EQ(all[14].rawValue(), "greyscale-light");
  EXPECT_EQ(all[15].rawValue(), "greyscale-dark");

  // Filling a set uses the hash and the equality of the ids together; if two different ids
  // compared equal, the size would fall below 16.
  std::unordered_set<ZoetraThemeID> distinct;
  for (const ZoetraThemeID& id : all) {
    SCOPED_TRACE(id.rawValue().toStdString());
    EXPECT_EQ(ZoetraThemeID::fromRaw(id.rawValue()), id);
    const nlohmann::json record = id.toJSON();
    EXPECT_EQ(record, (nlohmann::json{{"family", rawValue(id.family).toStdString()}, {"isDark", id.isDark}}));
    // The record goes through text and back, as it would when stored, so the types must survive
    // the parsing too.
    EXPECT_EQ(ZoetraThemeID::fromJSON(nlohmann::json::parse(record.dump())), id);
    distinct.insert(id);
  }
  EXPECT_EQ(distinct.size(), 16u);
}

TEST(ThemeID, ParsingSplitsAtHyphensAndMatchesExactly) {
  struct Case {
    const char* text;
    std::optional<ZoetraThemeID> expected;
  };
  const ZoetraThemeID nadirraLight{Family::nadirra, false};
  // A text must split into exactly two pieces, first a family and then "light" or "dark", each
  // matched letter for letter. "nadirra--light" has an empty piece that is dropped and leaves two,
  // whereas "nadirra-light-extra" has three. A trailing space stays part of its piece, so "light "
  // matches nothing.
  const Case cases[] = {
      {"nadirra-light", nadirraLight},
      {"nadirra--light", nadirraLight},  // empty pieces are dropped
      {"-nadirra-light-", nadirraLight},
      {"catppuccin-dark", ZoetraThemeID{Family::catppuccin, true}},
      {"Nadirra-light", std::nullopt},
      {"nadirra-Light", std::nullopt},
      {"nadirra-light ", std::nullopt},
      {"nadirra", std::nullopt},
      {"nadirra-dusk", std::nullopt},
      {"nadirra-light-extra", std::nullopt},
      {"solarized-dark", std::nullopt},
      {"dark-nadirra", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZoetraThemeID::fromRaw(QString::fromUtf8(c.text)), c.expected) << '"' << c.text << '"';
  }
}

TEST(ThemeID, RecordWithMissingKeyOrUnknownFamilyDoesNotDecode) {
  // Each record breaks a single rule: a missing key, a family that is unknown or wrongly
  // capitalised, a value of the wrong type, or a record that is not an object. The text "true" is
  // not accepted as a boolean.
  const char* records[] = {
      R"({"isDark": true})",
      R"({"family": "dracula"})",
      R"({"family": "solarized", "isDark": true})",
      R"({"family": "Dracula", "isDark": true})",
      R"({"family": "dracula", "isDark": "true"})",
      R"({"family": 5, "isDark": false})",
      R"(["dracula", true])",
      R"("dracula-dark")",
  };
  for (const char* record : records) {
    EXPECT_EQ(ZoetraThemeID::fromJSON(nlohmann::json::parse(record)), std::nullopt) << record;
  }
  // Additional keys are ignored and the order of the keys does not matter, so a record with more
  // in it still decodes.
  EXPECT_EQ(
      ZoetraThemeID::fromJSON(nlohmann::json::parse(R"({"isDark": true, "family": "dracula", "x": 1})")),
      (ZoetraThemeID{Family::dracula, true}));
}

TEST(ThemeID, FamilyAndModeTexts) {
  EXPECT_EQ(displayName(Family::zoetra), "Zoetra");
  EXPECT_EQ(variantNames(Family::zoetra).light, "Gallery");
  EXPECT_EQ(variantNames(Family::zoetra).dark, "Blackbook");
  EXPECT_EQ(variantNames(Family::dracula).light, "Alucard");
  EXPECT_EQ(variantNames(Family::catppuccin).dark, "Mocha");
  EXPECT_EQ(variantNames(Family::greyscale).light, "Greyscale Light");
  // Runs over every family and mode, so a new entry that has a text but no matching way back is
  // caught here.
  for (Family family : allThemeFamilies) EXPECT_EQ(themeFamilyFromRaw(rawValue(family)), family);
  for (ZoetraThemeMode mode : allThemeModes) EXPECT_EQ(themeModeFromRaw(rawValue(mode)), mode);
  EXPECT_EQ(themeModeFromRaw("Dark"), std::nullopt);
}

TEST(ThemeTable, EveryThemeFillsEveryRoleWithUpperCaseHex) {
  // Theme values are stored by position, so these names at fixed places guard the order of the
  // roles. A role inserted in the middle would shift the ones after it.
  EXPECT_EQ(ZoetraThemeDefinition::roleNames.front(), "base");
  EXPECT_EQ(ZoetraThemeDefinition::roleNames[13], "accent");
  EXPECT_EQ(ZoetraThemeDefinition::roleNames[24], "canvasBackdrop");
  EXPECT_EQ(ZoetraThemeDefinition::roleNames.back(), "recording");
  for (const ZoetraThemeID& id : ZoetraThemeID::all()) {
    SCOPED_TRACE(id.rawValue().toStdString());
    const auto definition = ZoetraThemeDefinition::table(id);
    EXPECT_EQ(definition.id, id);
    // Two ways lead to a theme's values, and both must give the same ones.
    EXPECT_EQ(ZoetraThemeDefinition::definition(id).values, definition.values);
    for (std::size_t role = 0; role < kThemeRoleCount; ++role) {
      const QString& value = definition.values[role];
      // A value is # and six digits, 7 characters in all, or 9 with two digits of alpha at the
      // end. Upper case is demanded because the tests compare the values as text.
      EXPECT_TRUE(ZoetraHex::read(value).has_value() && value.startsWith('#') && value == value.toUpper() &&
                  (value.size() == 7 || value.size() == 9))
          << ZoetraThemeDefinition::roleNames[role] << " " << value.toStdString();
    }
    // Derived roles follow the variant's own accent.
    EXPECT_EQ(definition.playhead(), definition.accent());
    EXPECT_EQ(definition.clipSelected(), definition.accent());
    // The alpha goes after the accent's digits: 80 is 128 of 255, about half, and 1F is 31 of 255,
    // about an eighth. This works only while the accent itself has no alpha.
    EXPECT_EQ(definition.safeArea(), definition.accent() + "80");
    EXPECT_EQ(definition.dropTarget(), definition.accent() + "1F");
    // Inputs keep their colour when focused, except the two dark variants that tint it.
    const bool tinted = id.isDark && (id.family == Family::zoetra || id.family == Family::nadirra);
    // Checked in both directions: the two tinted variants must differ, and the other fourteen must
    // not.
    EXPECT_EQ(definition.input() != definition.inputFocused(), tinted);
  }
}

TEST(ThemeTable, AccentReferencesAndIrregularEntries) {
  struct Case {
    ZoetraThemeID id;
    Role role;
    const char* value;
  };
  // Several entries are the variant's accent with alpha added: zoetra-dark has the accent #FF4F9A,
  // so its accentSubtle is #FF4F9A24 and its rangeFill #FF4F9A33. The others break such a pattern
  // and must be kept as they are, like tessel-dark, whose accentSubtle and selection are opaque
  // colours of their own.
  const Case cases[] = {
      {{Family::zoetra, true}, Role::accentSubtle, "#FF4F9A24"},
      {{Family::zoetra, true}, Role::rangeFill, "#FF4F9A33"},
      {{Family::zoetra, true}, Role::borderFocus, "#FF4F9A"},
      {{Family::catppuccin, false}, Role::selection, "#8839EF38"},
      {{Family::catppuccin, true}, Role::base, "#181825"},
      {{Family::quillfern, true}, Role::accent, "#1FCC00"},
      {{Family::zoetra, false}, Role::borderFocus, "#D1206F"},  // not its accent #C81D69
      {{Family::tessel, true}, Role::borderFocus, "#7C3AED"},   // the light variant's accent
      {{Family::tessel, true}, Role::accentSubtle, "#2D2142"},
      {{Family::tessel, true}, Role::selection, "#49316D"},
      {{Family::tessel, true}, Role::selectionInactive, "#2D2142"},
      {{Family::quillfern, false}, Role::success, "#168A00"},  // equals its accent
      {{Family::greyscale, true}, Role::checkerA, "#3A3A3A"},
      {{Family::greyscale, false}, Role::checkerB, "#D4D4D4"},
      {{Family::nadirra, false}, Role::match, "#E8B83073"},
      {{Family::gruvbox, false}, Role::rangeFill, "#AF3A0326"},
      {{Family::dracula, true}, Role::recording, "#FF4D4D"},
      {{Family::dracula, false}, Role::trackVideo, "#2F66C8"},
  };
  for (const Case& c : cases) {
    // Looks the value up by role instead of through a named method, so the check also covers how a
    // role maps to its place in the table.
    const auto definition = ZoetraThemeDefinition::table(c.id);
    EXPECT_EQ(definition.value(c.role), c.value)
        << c.id.rawValue().toStdString() << " " << ZoetraThemeDefinition::roleNames[std::size_t(c.role)];
  }
}

}  // namespace
}  // namespace zoetra
