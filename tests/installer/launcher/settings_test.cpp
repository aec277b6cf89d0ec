/*
 * Follows the launcher's settings from the option table through reading the file's text to writing
 * it back. A LauncherSettings keeps two maps from option key to an index into that option's
 * values: saved, as loaded or last written, and current, as chosen now. settings_dirty compares
 * the two, and a successful save_settings brings them together again. The text tests work on
 * strings alone; the SettingsFile tests use real files in a fresh folder.
 */
#include <gtest/gtest.h>

#include "launcher/settings.h"
#include "launcher_test_support.h"

namespace launcher {
namespace {

using test::slurp;
using test::TempDirTest;

TEST(OptionTable, TwelveOptionsInThreeGroups) {
  const auto& groups = option_groups();
  // Stops the test on a mismatch because the next lines index the three groups.
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].size(), 4u);
  EXPECT_EQ(groups[1].size(), 3u);
  EXPECT_EQ(groups[2].size(), 5u);
  for (const OptionDesc* option : all_options()) {
    EXPECT_EQ(option->values.size(), option->value_labels.size()) << option->key;
    // The default is used as an index into values, as a few lines below, so it must lie inside the
    // list.
    EXPECT_LT(option->default_index, option->values.size()) << option->key;
  }
  EXPECT_EQ(find_option("vsync")->values.front(), "true");
  EXPECT_EQ(find_option("anisotropic_override")->values[find_option("anisotropic_override")->default_index], "3");
  // This key is read and written together with tovin2_frame_rate, but it is not an option of its
  // own.
  EXPECT_EQ(find_option("tovin2_60fps"), nullptr);
}

TEST(SettingsLine, KeysAndValues) {
  using Entry = std::optional<std::pair<std::string, std::string>>;
  // The first equals sign splits the line, and a # inside quotes belongs to the value. A missing
  // closing quote takes the rest of the line. An empty value is kept, whereas an empty key makes
  // the line no setting. The bytes E3 80 80 and C2 A0 are Unicode spaces, trimmed like plain
  // blanks.
  const std::pair<const char*, Entry> cases[] = {
      {"fullscreen = true", Entry{{"fullscreen", "true"}}},
      {"  \"vsync\"=false  ", Entry{{"vsync", "false"}}},
      {"swap_post_effect = \"fxaa\" # strong one", Entry{{"swap_post_effect", "fxaa"}}},
      {"k = \"a # b\"", Entry{{"k", "a # b"}}},
      {"k = \"open to the end", Entry{{"k", "open to the end"}}},
      {"k = bare value # comment", Entry{{"k", "bare value"}}},
      {"k = #only a comment", Entry{{"k", ""}}},
      {"k=a=b", Entry{{"k", "a=b"}}},
      {"\xE3\x80\x80k = v\xC2\xA0", Entry{{"k", "v"}}},
      {"[section]", std::nullopt},
      {"# fullscreen = true", std::nullopt},
      {"no equals", std::nullopt},
      {"\"\" = x", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const auto& [line, expected] : cases) EXPECT_EQ(parse_settings_line(line), expected) << line;
}

// Uses at, so a key missing from the choices throws instead of passing as choice 0.
size_t choice_of(const LauncherSettings& settings, const std::string& key) { return settings.current.at(key); }

TEST(SettingsChoices, StoredValuesBecomeChoices) {
  struct Case {
    const char* text;
    const char* key;
    size_t choice;
  };
  // Choices are positions, not truth values: false is choice 0 of fullscreen but choice 1 of
  // vsync, whose list begins with "true". Numbers match by value, so 60.0 finds the rate 60, and
  // words match in either case. When a key occurs twice the last one counts, whatever section it
  // stands in. The old tovin2_60fps flag decides only if the frame rate is absent or unknown: 45
  // with true gives choice 1, while 120 with false stays 120.
  const Case cases[] = {
      {"fullscreen = TRUE", "fullscreen", 1},
      {"fullscreen = yes", "fullscreen", 1},  // unknown: the default
      {"fullscreen = false", "fullscreen", 0},
      {"tovin2_mouse_sensitivity = 1.000000", "tovin2_mouse_sensitivity", 3},
      {"tovin2_mouse_sensitivity = 1", "tovin2_mouse_sensitivity", 3},
      {"tovin2_mouse_sensitivity = 1.0004", "tovin2_mouse_sensitivity", 3},
      {"tovin2_mouse_sensitivity = 0.25", "tovin2_mouse_sensitivity", 0},
      {"tovin2_mouse_sensitivity = +3", "tovin2_mouse_sensitivity", 7},
      {"tovin2_mouse_sensitivity = 1.7", "tovin2_mouse_sensitivity", 3},
      {"tovin2_mouse_y_scale = 0.7505", "tovin2_mouse_y_scale", 1},
      {"tovin2_frame_rate = 60.0", "tovin2_frame_rate", 1},
      {"tovin2_frame_rate = 120", "tovin2_frame_rate", 2},
      {"vsync = 1", "vsync", 0},
      {"vsync = false", "vsync", 1},
      {"swap_post_effect = \"FXAA\"", "swap_post_effect", 1},
      {"anisotropic_override = 1", "anisotropic_override", 2},
      {"anisotropic_override = 5e0", "anisotropic_override", 4},
      {"tovin2_60fps = true", "tovin2_frame_rate", 1},
      {"tovin2_60fps = TRUE", "tovin2_frame_rate", 1},
      {"tovin2_60fps = yes", "tovin2_frame_rate", 0},
      {"tovin2_frame_rate = 45\ntovin2_60fps = true", "tovin2_frame_rate", 1},
      {"tovin2_frame_rate = 120\ntovin2_60fps = false", "tovin2_frame_rate", 2},
      {"[a]\nmnk_mode = true\n[b]\nmnk_mode = false\n", "mnk_mode", 1},
      {"[a]\r\nmnk_mode = false\r\n[b]\r\nmnk_mode = true\r\n", "mnk_mode", 0},
      {"", "mnk_mode", 1},
  };
  for (const Case& c : cases) {
    const LauncherSettings settings = settings_from_text(c.text);
    EXPECT_EQ(choice_of(settings, c.key), c.choice) << c.text;
    // Freshly loaded settings have no changes, and the twelve options each have a choice even when
    // the text is empty.
    EXPECT_EQ(settings.saved, settings.current);
    EXPECT_EQ(settings.current.size(), 12u);
  }
}

TEST(SettingsText, SetLineRebuildsTheText) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // The first line with the key is replaced whole, losing its indentation, quotes and comment; a
  // second one stays as it is. Without such a line the setting goes at the end, and neither a
  // commented-out key nor a longer key such as vsync_extra counts. The result uses LF and ends
  // with a line break.
  const Case cases[] = {
      {"", "vsync = false\n"},
      {"# comment\r\nvsync = true\r\nother = 1", "# comment\nvsync = false\nother = 1\n"},
      {"vsync=true\nvsync = true\n", "vsync = false\nvsync = true\n"},
      {"[video]\n  \"vsync\" = \"x\" # c\n\n", "[video]\nvsync = false\n\n"},
      {"vsync_extra = 1\n", "vsync_extra = 1\nvsync = false\n"},
      {"# vsync = true\n", "# vsync = true\nvsync = false\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(set_settings_line(c.text, "vsync", "false"), c.expected) << c.text;
}

TEST(SettingsText, ValuesAreWrittenAsTheirKindSays) {
  // The option's kind sets the form: booleans and whole numbers bare, fractions with six decimals,
  // strings in quotes.
  EXPECT_EQ(option_value_text(*find_option("fullscreen"), 1), "true");
  EXPECT_EQ(option_value_text(*find_option("tovin2_frame_rate"), 2), "120");
  EXPECT_EQ(option_value_text(*find_option("tovin2_mouse_sensitivity"), 0), "0.250000");
  EXPECT_EQ(option_value_text(*find_option("tovin2_mouse_y_scale"), 4), "2.000000");
  EXPECT_EQ(option_value_text(*find_option("swap_post_effect"), 2), "\"fxaa_extreme\"");
  // An index far too large still gives a text, the same as index 2.
  EXPECT_EQ(option_value_text(*find_option("swap_post_effect"), 99), "\"fxaa_extreme\"");
}

TEST(SettingsChoices, DirtyAndRestoreDefaults) {
  LauncherSettings settings = settings_from_text("fullscreen = false\nvsync = false\n");
  EXPECT_FALSE(settings_dirty(settings));
  settings.current["fullscreen"] = 1;
  EXPECT_TRUE(settings_dirty(settings));
  // Going back to the saved choice clears the dirty state, because the maps are compared and no
  // flag is kept.
  settings.current["fullscreen"] = 0;
  EXPECT_FALSE(settings_dirty(settings));
  restore_defaults(settings);
  EXPECT_EQ(settings.current.at("fullscreen"), 1u);
  EXPECT_EQ(settings.current.at("vsync"), 0u);
  // Restoring defaults touches current alone; saved still says what the file holds, which is why
  // the settings are now dirty.
  EXPECT_EQ(settings.saved.at("vsync"), 1u);
  EXPECT_TRUE(settings_dirty(settings));
  // A choice with no saved counterpart counts as a change, even when it is the default, as 0 is
  // for vsync.
  settings.saved.erase("vsync");
  settings.current = settings.saved;
  settings.current["vsync"] = 0;
  EXPECT_TRUE(settings_dirty(settings));
}

class SettingsFile : public TempDirTest {
 protected:
  // Leaves exe unset, so the search for the settings file begins at cwd.
  GameLaunch launch_at(const fs::path& root) {
    GameLaunch launch;
    launch.root = root;
    launch.cwd = root;
    return launch;
  }
};

TEST_F(SettingsFile, FoundBesideTheExtractedGame) {
  write("Game/extracted/default.xex", "XEX2");
  GameLaunch launch = launch_at(dir / "checkout");
  // The search climbs from the program's folder: bin, build, then Game, which holds
  // extracted/default.xex. The settings belong in native below that folder.
  launch.exe = dir / "Game" / "build" / "bin" / "game.exe";
  EXPECT_EQ(settings_file_path(launch), dir / "Game" / "native" / "tovin2.toml");

  launch.exe.reset();
  // Without an exe the climb begins at cwd, which counts as the first folder, so seven names below
  // Game make Game the eighth and last one tried. These folders are not created: the climb works
  // on the path alone.
  launch.cwd = dir / "Game" / "a" / "b" / "c" / "d" / "e" / "f" / "g";
  EXPECT_EQ(settings_file_path(launch), dir / "Game" / "native" / "tovin2.toml");
  // A folder written with a trailing separator is still one folder of the
  // eight.
  launch.cwd = text_path(path_text(launch.cwd) + "/");
  EXPECT_EQ(settings_file_path(launch), dir / "Game" / "native" / "tovin2.toml");
  launch.cwd = dir / "Game" / "a" / "b" / "c" / "d" / "e" / "f" / "g" / "h";  // eight levels below: too far
  EXPECT_EQ(settings_file_path(launch), dir / "checkout" / "native" / "tovin2.toml");

  fs::create_directories(dir / "Near" / "extracted" / "default.xex");  // a folder does not count
  launch.cwd = dir / "Near";
  EXPECT_EQ(settings_file_path(launch), dir / "checkout" / "native" / "tovin2.toml");
}

TEST_F(SettingsFile, SaveIntoAMissingFileWritesTheHeaderAndTheChanges) {
  const GameLaunch launch = launch_at(dir);
  // A missing file is no error: the text is empty and the choices are the defaults.
  LauncherSettings settings = load_settings(launch);
  EXPECT_TRUE(settings.text.empty());
  EXPECT_EQ(settings.current.at("fullscreen"), 1u);
  settings.current["tovin2_frame_rate"] = 2;
  settings.current["swap_post_effect"] = 1;
  settings.current["tovin2_mouse_sensitivity"] = 0;
  ASSERT_TRUE(save_settings(launch, settings));
  // The lines follow the order of the option table, not the order of the changes above. Unchanged
  // options such as fullscreen are left out, and the frame rate brings tovin2_60fps along, true
  // for 120.
  const std::string expected = std::string(kSettingsHeader) +
                               "swap_post_effect = \"fxaa\"\n"
                               "tovin2_frame_rate = 120\n"
                               "tovin2_60fps = true\n"
                               "tovin2_mouse_sensitivity = 0.250000\n";
  EXPECT_EQ(slurp(dir / "native" / "tovin2.toml"), expected);
  // The expected text is built from the same constant and would not notice a changed header, so
  // its length is pinned separately.
  EXPECT_EQ(kSettingsHeader.size(), 83u);
  EXPECT_FALSE(settings_dirty(settings));
  // The loaded text and file values are refreshed too, so the object matches the file without
  // loading it again.
  EXPECT_EQ(settings.text, expected);
  EXPECT_EQ(settings.file_values.at("swap_post_effect"), "fxaa");

  // Reading it back gives the same choices.
  const LauncherSettings again = load_settings(launch);
  EXPECT_EQ(again.current, settings.current);
}

TEST_F(SettingsFile, SaveRefreshesTheFileAndKeepsEverythingElse) {
  const fs::path file = write("native/tovin2.toml",
                              "# my notes\r\n"
                              "[graphics]\r\n"
                              "swap_post_effect = FXAA\r\n"
                              "fullscreen = yes\r\n"
                              "game_only_key = 42 # the game's own\r\n"
                              "vsync = true\r\n"
                              "vsync = false\r\n");
  const GameLaunch launch = launch_at(dir);
  LauncherSettings settings = load_settings(launch);
  // Reading takes the last vsync line (false, choice 1) while saving rewrites the first. Both
  // lines therefore say false afterwards, and the next load gives the same choice.
  EXPECT_EQ(settings.current.at("vsync"), 1u);
  EXPECT_EQ(settings.current.at("fullscreen"), 1u);
  // The file lacks this key, so it is written only because its choice moves away from the loaded
  // 1; choice 0 stands for "true".
  settings.current["mnk_mode"] = 0;
  ASSERT_TRUE(save_settings(launch, settings));
  // Keys in the file are rewritten from the choices (the first occurrence),
  // the unknown value gets the default's value, a key at its loaded choice
  // that the file lacks is not added, and line ends become LF.
  EXPECT_EQ(slurp(file),
            "# my notes\n"
            "[graphics]\n"
            "swap_post_effect = \"fxaa\"\n"
            "fullscreen = true\n"
            "game_only_key = 42 # the game's own\n"
            "vsync = false\n"
            "vsync = false\n"
            "mnk_mode = true\n");
}

TEST_F(SettingsFile, SaveStartsFromTheFileAsItIsNow) {
  const fs::path file = write("native/tovin2.toml", "vsync = false\n");
  const GameLaunch launch = launch_at(dir);
  LauncherSettings settings = load_settings(launch);
  // The game's own menu writes the file while the window is open.
  write("native/tovin2.toml", "vsync = false\nadded_by_game = 1\n");
  settings.current["fullscreen"] = 0;
  // Saving reads the file anew; building on the text loaded earlier would erase the line added
  // meanwhile.
  ASSERT_TRUE(save_settings(launch, settings));
  EXPECT_EQ(slurp(file), "vsync = false\nadded_by_game = 1\nfullscreen = false\n");
}

TEST_F(SettingsFile, AFileThatCannotBeWrittenGivesTheErrorText) {
  // A plain file in the place of the folder makes the write fail without relying on access rights.
  write("native", "a file where the folder should be");
  const GameLaunch launch = launch_at(dir);
  LauncherSettings settings = load_settings(launch);
  settings.current["fullscreen"] = 0;
  const auto saved = save_settings(launch, settings);
  ASSERT_FALSE(saved);
  const std::string path = path_text(dir / "native" / "tovin2.toml");
  // The system's own message differs between platforms, so only the fixed start and the "(os error
  // " part are compared.
  EXPECT_TRUE(saved.error().starts_with("Could not save " + path + ": ")) << saved.error();
  EXPECT_NE(saved.error().find("(os error "), std::string::npos) << saved.error();
  // A failed save must leave the settings as they were, so the change still counts as unsaved and
  // can be saved again.
  EXPECT_TRUE(settings_dirty(settings));
  EXPECT_TRUE(settings.text.empty());
}

}  // namespace
}  // namespace launcher
