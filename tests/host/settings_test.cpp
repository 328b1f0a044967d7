// config.ini: texts to records and message lines, the default file byte for
// byte, the round trip, the game mod's keys, and the file's safety: a
// failed replace keeps the old file, an unreadable file is never replaced.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/exe_dir.h"
#include "host/settings.h"
#include "support/file_limit.h"
#include "support/scratch.h"

namespace fs = std::filesystem;

namespace {

const char* const default_file =
    "# Zandrel cycle-backend settings: the launcher, the in-game menu and the\n"
    "# window write this file. Keys are SDL key and controller names.\n"
    "[Display]\n"
    "WindowScale = 3\n"
    "Fullscreen = 0\n"
    "IntegerScale = 1\n"
    "LinearFilter = 0\n"
    "[Audio]\n"
    "Enabled = 1\n"
    "Volume = 100\n"
    "[Input]\n"
    "Player1Source = 1\n"
    "Player1Device = \n"
    "Player1Deadzone = 30\n"
    "Player2Source = 2\n"
    "Player2Device = \n"
    "Player2Deadzone = 30\n"
    "[Launcher]\n"
    "SkipLauncher = 0\n"
    "[FDS]\n"
    "# on, off, or default (the game's own setting)\n"
    "AutoSwap = default\n"
    "FastLoad = default\n"
    "# the FDS BIOS file, any name (checked by size and CRC); empty: the launcher asks for it\n"
    "Bios = \n"
    "[Keyboard.Player1]\n"
    "a = Z\n"
    "b = X\n"
    "select = \\\n"
    "start = Return\n"
    "up = Up\n"
    "down = Down\n"
    "left = Left\n"
    "right = Right\n"
    "[Gamepad.Player1]\n"
    "a = a\n"
    "b = x\n"
    "select = back\n"
    "start = start\n"
    "up = dpup\n"
    "down = dpdown\n"
    "left = dpleft\n"
    "right = dpright\n"
    "[Keyboard.Player2]\n"
    "a = None\n"
    "b = None\n"
    "select = None\n"
    "start = None\n"
    "up = None\n"
    "down = None\n"
    "left = None\n"
    "right = None\n"
    "[Gamepad.Player2]\n"
    "a = a\n"
    "b = x\n"
    "select = back\n"
    "start = start\n"
    "up = dpup\n"
    "down = dpdown\n"
    "left = dpleft\n"
    "right = dpright\n"
    "[Keyboard.Shortcuts]\n"
    "disk = D\n"
    "menu = Escape\n"
    "fast_forward = Tab\n"
    "screenshot = F12\n"
    "fullscreen = F11\n"
    "save_state = F8\n"
    "load_state = F9\n"
    "[Gamepad.Shortcuts]\n"
    "disk = leftshoulder\n"
    "menu = rightshoulder\n"
    "fast_forward = righttrigger+\n"
    "screenshot = none\n"
    "fullscreen = none\n"
    "save_state = none\n"
    "load_state = none\n"
    "[Game]\n"
    "ViewMode = 0\n";

// A stand-in for the game mod's settings slots: it records what it is
// handed and writes three keys of its own.
struct fake_mod {
    // One "key|value" entry per call, in the order of the calls, so that a test can compare keys,
    // values and order at once.
    std::vector<std::string> read;
    // The slots are plain function pointers, so the object has to come back through the user
    // pointer that ext() fills with this.
    static void settings_read(void* user, const char* key, const char* value) {
        static_cast<fake_mod*>(user)->read.push_back(std::string(key) + "|" + value);
    }
    static void settings_write(void* user, FILE* file) {
        std::fputs("EnhancedGraphics = 1\nBackgroundArtwork = 0\nWaterMotion = 1\n", file);
    }
    // The result holds the address of this object, which must therefore outlive every use of the
    // extension.
    host_settings_extension ext() { return {this, settings_read, settings_write}; }
};

// A message stream whose text the test reads back.
struct message_capture {
    // The buffer and size must be declared before the stream: members are initialised in this
    // order, and open_memstream is given the addresses of both.
    char* buffer = nullptr;
    size_t size = 0;
    FILE* stream = open_memstream(&buffer, &size);

    std::string text() {
        // A memory stream brings buffer and size up to date only on a flush or a close, so without
        // this call the text could be old or missing.
        std::fflush(stream);
        return std::string(buffer, size);
    }
    message_capture() = default;
    // A copy would close the same stream and free the same buffer a second time.
    message_capture(const message_capture&) = delete;
    message_capture& operator=(const message_capture&) = delete;
    ~message_capture() {
        // The close comes first because it may still write to or move the buffer; freeing that
        // buffer afterwards is the caller's duty with open_memstream.
        std::fclose(stream);
        std::free(buffer);
    }
};

// Comparing records as file text makes a mismatch readable line by line. No extension is passed,
// so the mod's keys stay out of the comparison.
std::string text_of(const host_settings_t& settings) { return host_settings_text(settings, nullptr); }

host_settings_t defaults() {
    host_settings_t settings;
    host_settings_defaults(&settings);
    return settings;
}

// Parses the text over the defaults; the messages come back in *messages.
host_settings_t parse(const std::string& text, std::string* messages = nullptr, fake_mod* mod = nullptr) {
    // Starting from the defaults means that a key the parser refuses or passes over shows up as
    // the default value.
    host_settings_t settings = defaults();
    message_capture capture;
    host_settings_extension ext{};
    if (mod) ext = mod->ext();
    // "cfg" stands in for the file name, which is why the expected messages begin with "cfg:" and
    // a line number.
    host_settings_parse(&settings, text, "cfg", capture.stream, mod ? &ext : nullptr);
    if (messages) *messages = capture.text();
    return settings;
}

// One text with its expected outcome. The expect function edits a default record, so a case names
// only what differs from the defaults, and an empty function means that the text changes nothing.
struct parse_case {
    const char* name;
    std::string text;
    std::function<void(host_settings_t*)> expect;  // applied to the defaults
    std::string messages;
};

TEST(Settings, TextsToRecordsAndMessages) {
    using s = host_settings_t;
    // The marker and the 509 letters make 511 characters, after which the text looks like a
    // setting. A reader that cut lines at that length would take the tail as a new line and set
    // the scale to 8.
    const std::string long_comment = "# " + std::string(509, 'c') + "WindowScale = 8";
    const parse_case cases[] = {
        {"clamped without a message", "[Display]\nWindowScale = 0\n[Audio]\nVolume = 150\n",
         [](s* x) { x->WindowScale = 1; }, ""},
        {"clamped high and low", "[Display]\nWindowScale = 12\nFullscreen = 9\n[Audio]\nVolume = -3\n",
         [](s* x) { x->WindowScale = 8; x->Fullscreen = 2; x->Volume = 0; }, ""},
        {"huge numbers clamp", "[Display]\nWindowScale = 99999999999999999999999\nFullscreen = -99999999999999999999\n",
         [](s* x) { x->WindowScale = 8; }, ""},
        {"flags store any nonzero as 1", "[Display]\nIntegerScale = 0\nLinearFilter = -7\n[Audio]\nEnabled = 0\n[Launcher]\nSkipLauncher = 42\n",
         [](s* x) { x->IntegerScale = 0; x->LinearFilter = 1; x->Enabled = 0; x->SkipLauncher = 1; }, ""},
        {"bad numbers keep the value",
         "[Display]\nWindowScale = 5\nWindowScale = 3x\n\n# note\n[Audio]\nVolume = high\nVolume =\nEnabled = + 1\n",
         [](s* x) { x->WindowScale = 5; },
         "cfg:3: cannot read WindowScale = 3x (kept the default)\n"
         "cfg:7: cannot read Volume = high (kept the default)\n"
         "cfg:8: cannot read Volume =  (kept the default)\n"
         "cfg:9: cannot read Enabled = + 1 (kept the default)\n"},
        {"numbers with blanks and signs", "[Display]\nWindowScale =  +4 \t\nFullscreen=\t1\n",
         [](s* x) { x->WindowScale = 4; x->Fullscreen = 1; }, ""},
        {"section names in other cases", "[dIsPlAy]\nwindowscale = 5\n[KEYBOARD.Player1]\na = Q\n[Keyboard.sHoRtCuTs]\ndisk = Q\n",
         [](s* x) { x->WindowScale = 5; x->bindings.shortcut[0].scancode = SDL_SCANCODE_Q; }, ""},
        {"unrecognised sections", "[ Display ]\nWindowScale = 5\n[keyboard.Player1]\na = Q\n[Keyboard.player1]\na = Q\n"
                                  "[Keyboard.Player3]\na = Q\n[Keyboard.Player1 ]\na = Q\n[Gamepad.]\ndisk = b\n[Displays]\nWindowScale = 5\n",
         [](s*) {}, ""},
        {"keys before any section and unknown keys", "WindowScale = 5\n[Display]\nScale = 5\nWindowScale 5\n[Audio]\nVolume = 5\n",
         [](s* x) { x->Volume = 5; }, ""},
        {"section without a closing bracket", "[Audio\nVolume = 7\n[Audio]junk\nEnabled = 0\n",
         [](s* x) { x->Volume = 7; x->Enabled = 0; }, ""},
        {"duplicates: the last one wins", "[Display]\nWindowScale = 2\nWindowScale = 4\n",
         [](s* x) { x->WindowScale = 4; }, ""},
        {"repeated and reordered sections", "[Audio]\nVolume = 5\n[Display]\nWindowScale = 2\n[Audio]\nEnabled = 0\n[Display]\nFullscreen = 1\n",
         [](s* x) { x->Volume = 5; x->WindowScale = 2; x->Enabled = 0; x->Fullscreen = 1; }, ""},
        {"comments and carriage returns", "; a note\r\n[Display]\r\n  # WindowScale = 6\r\nWindowScale = 2\r\n",
         [](s* x) { x->WindowScale = 2; }, ""},
        {"a long line is one line", "[Display]\n" + long_comment + "\n" + "Fullscreen = " + std::string(5000, ' ') + "1\n",
         [](s* x) { x->Fullscreen = 1; }, ""},
        {"input keys", "[Input]\nPlayer1Deadzone = 50\nPlayer2deadzone = 60\nplayer1Deadzone = 70\nPlayer1Source = 7\n"
                       "Player2SOURCE = 0\nPlayer3Source = 1\nPlayer1Device = 030000005e0400008e02000010010000\n"
                       "Player2Device = " + std::string(50, 'g') + "\nPlayerSource = 1\n",
         [](s* x) {
             // The later "player1Deadzone = 70" does not replace this 50: the word Player must
             // match in case, while the part after the digit may be in any case.
             x->bindings.deadzone[0] = 50;
             x->bindings.deadzone[1] = 60;
             // Source 7 is clamped to 2, the highest source.
             x->bindings.source[0] = 2;
             x->bindings.source[1] = 0;
             std::snprintf(x->bindings.device[0], HOST_DEVICE_TEXT, "030000005e0400008e02000010010000");
             // Of the 50 letters 39 are kept.
             std::snprintf(x->bindings.device[1], HOST_DEVICE_TEXT, "%s", std::string(39, 'g').c_str());
         },
         ""},
        {"bad input numbers", "[Input]\nPlayer1Deadzone = lots\nPlayer2Source = two\n", [](s*) {},
         "cfg:2: cannot read Player1Deadzone = lots (kept the default)\n"
         "cfg:3: cannot read Player2Source = two (kept the default)\n"},
        {"disk words", "[fds]\nAutoSwap = ON\nFastLoad = 0\n", [](s* x) { x->AutoSwap = 1; x->FastLoad = 0; }, ""},
        {"disk defaults", "[FDS]\nAutoSwap = on\nFastLoad = off\nAutoSwap =\nFastLoad = DEFAULT\n", [](s*) {}, ""},
        {"disk words that cannot be read", "[FDS]\nAutoSwap = 1\nautoswap = yes\nFastLoad = 2\n",
         [](s* x) { x->AutoSwap = 1; },
         "cfg:3: cannot read autoswap = yes (kept the default)\n"
         "cfg:4: cannot read FastLoad = 2 (kept the default)\n"},
        {"a value keeps everything after the first equals sign", "[FDS]\nBios = /roms/a=b.rom = x\n",
         [](s* x) { std::snprintf(x->Bios, HOST_BIOS_TEXT, "/roms/a=b.rom = x"); }, ""},
        {"a long path is cut to the record's size", "[FDS]\nbios = " + std::string(600, 'p') + "\n",
         [](s* x) { std::snprintf(x->Bios, HOST_BIOS_TEXT, "%s", std::string(511, 'p').c_str()); }, ""},
        {"keys", "[Keyboard.Player1]\na = none\nB =\nstart = esc\nselect = Escape\nup = Nonsense\n"
                 "[Keyboard.Player2]\nright = left shift\nstart = Enter\n",
         [](s* x) {
             x->bindings.player[0][0].scancode = 0;
             // An empty value unbinds a key just as "none" does, and the key name B is accepted
             // for b.
             x->bindings.player[0][1].scancode = 0;
             // Index 3 is start and index 2 select, the order of the names in the file. Both "esc"
             // and "Escape" give the same key, and two buttons may share it.
             x->bindings.player[0][3].scancode = SDL_SCANCODE_ESCAPE;
             x->bindings.player[0][2].scancode = SDL_SCANCODE_ESCAPE;
             x->bindings.player[1][7].scancode = SDL_SCANCODE_LSHIFT;
             x->bindings.player[1][3].scancode = SDL_SCANCODE_RETURN;
         },
         "cfg:6: cannot read up = Nonsense (kept the default)\n"},
        {"pads", "[Gamepad.Player2]\na = B\nb = nonsense+\nselect = a + b\nleft = LeftX-, stick\n[Gamepad.Shortcuts]\nmenu = a+b\nsave_state = lefttrigger+\n",
         [](s* x) {
             // The name on the right is a controller button: B is SDL button 1, stored as 1 + 1 =
             // 2.
             x->bindings.player[1][0].pad = 2;
             // Only the part before the comma is read. The x axis of the left stick is axis 0, and
             // its negative half adds nothing to the base.
             x->bindings.player[1][6].pad = HOST_PAD_AXIS;
             // The mask is 1 for a plus 2 for b. The chord is written without blanks; "a + b" in
             // the player section above is refused with a message.
             x->bindings.shortcut[1].pad = HOST_PAD_CHORD + 3;
             // Index 5 is save_state. The left trigger is axis 4, so its positive half is 2 * 4 +
             // 1 = 9 above HOST_PAD_AXIS.
             x->bindings.shortcut[5].pad = 109;
         },
         "cfg:3: cannot read b = nonsense+ (kept the default)\n"
         "cfg:4: cannot read select = a + b (kept the default)\n"},
        {"shortcut names in player sections and the other way round", "[Keyboard.Player1]\ndisk = Q\n[Keyboard.Shortcuts]\na = Q\n",
         [](s*) {}, ""},
        {"view mode", "[Game]\nviewmode = 7\n", [](s* x) { x->ViewMode = 2; }, ""},
    };
    for (const parse_case& c : cases) {
        std::string messages;
        host_settings_t expected = defaults();
        // The expected record is built by the same default function that parse() starts from, so
        // the two can differ only by what the text did.
        c.expect(&expected);
        host_settings_t got = parse(c.text, &messages);
        EXPECT_EQ(text_of(expected), text_of(got)) << c.name;
        EXPECT_EQ(c.messages, messages) << c.name;
    }
}

// Every key of the Game section but ViewMode goes to the mod, in file order,
// trimmed, whether the mod knows it or not; a long value arrives whole.
TEST(Settings, GameKeysGoToTheMod) {
    fake_mod mod;
    std::string long_value(5000, 'v');
    std::string messages;
    // The same key names also stand under Display and Audio, where they must not reach the mod. Of
    // the lines in the Game section only ViewMode is kept back.
    host_settings_t got = parse(
        "[Display]\nEnhancedGraphics = 0\n[Game]\n  EnhancedGraphics =  0 \nViewMode = 1\nUnknown = a=b\n"
        "WaterMotion =\nLong = " + long_value + "\n[Audio]\nWaterMotion = 1\n",
        &messages, &mod);
    EXPECT_EQ(1u, got.ViewMode);
    EXPECT_EQ("", messages);
    // Only the first equals sign separates key and value, so "a=b" arrives whole, and a key
    // without a value arrives with an empty one.
    const std::vector<std::string> expected = {"EnhancedGraphics|0", "Unknown|a=b", "WaterMotion|", "Long|" + long_value};
    EXPECT_EQ(expected, mod.read);
}

TEST(Settings, DefaultFileByteForByte) {
    EXPECT_EQ(default_file, text_of(defaults()));
    fake_mod mod;
    host_settings_extension ext = mod.ext();
    // The mod's lines come after ViewMode at the very end. That keeps them inside the Game
    // section, where the reader will hand them back to the mod.
    EXPECT_EQ(std::string(default_file) + "EnhancedGraphics = 1\nBackgroundArtwork = 0\nWaterMotion = 1\n",
              host_settings_text(defaults(), &ext));
    // The default text reads back as the defaults, with no message.
    std::string messages;
    EXPECT_EQ(default_file, text_of(parse(default_file, &messages)));
    EXPECT_EQ("", messages);
}

// A record that differs from the defaults, used to show that values survive a write and a read.
// The values must lie within the ranges the parser accepts, or clamping would change them on the
// way back. Deadzones 0 and 100 qualify: the record keeps them as they are, and the limits of 5
// and 95 apply only when the threshold is worked out.
host_settings_t every_field_changed() {
    host_settings_t s = defaults();
    s.WindowScale = 6;
    s.Fullscreen = 2;
    s.IntegerScale = 0;
    s.LinearFilter = 1;
    s.Enabled = 0;
    s.Volume = 37;
    s.SkipLauncher = 1;
    s.ViewMode = 2;
    s.AutoSwap = 1;
    s.FastLoad = 0;
    // Blanks and an equals sign inside the path check that the reader splits only at the first
    // equals sign.
    std::snprintf(s.Bios, HOST_BIOS_TEXT, "/home/player/bios files/disksys = 1.rom");
    host_bindings& b = s.bindings;
    b.source[0] = 2;
    b.source[1] = 0;
    std::snprintf(b.device[0], HOST_DEVICE_TEXT, "03000000de280000ff11000001000000");
    std::snprintf(b.device[1], HOST_DEVICE_TEXT, "another guid");
    b.deadzone[0] = 0;
    b.deadzone[1] = 100;
    for (unsigned p = 0; p < HOST_PLAYERS; p++) {
        for (unsigned i = 0; i < HOST_BUTTONS; i++) {
            b.player[p][i].scancode = SDL_SCANCODE_A + p * 8 + i;
            // Player 1 gets chords of two neighbouring buttons: i = 1 gives 3 << 2 = 12, buttons 2
            // and 3. Player 2 gets half axes, two for each axis number.
            b.player[p][i].pad = p ? HOST_PAD_AXIS + i : HOST_PAD_CHORD + (3u << (i * 2));
        }
    }
    for (unsigned i = 0; i < HOST_SHORTCUTS; i++) {
        b.shortcut[i].scancode = SDL_SCANCODE_KP_1 + i;
        // Stored as button number plus 1, these run from 15, button 14, to 21, button 20.
        b.shortcut[i].pad = 15 + i;
    }
    return s;
}

class SettingsFile : public ::testing::Test {
protected:
    std::string read_file() const { return cyc_test::read_text(path); }
    // Counts the entries in the folder, the settings file included, so a temporary left behind by
    // a write raises the result.
    size_t files() const { return size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator())); }

    // The folder must be declared before dir and path, which are initialised from it in this
    // order.
    cyc_test::scratch_folder scratch;
    fs::path dir = scratch.path;
    std::string path = (dir / "config.ini").string();
};

TEST_F(SettingsFile, WriteThenReadGivesTheSameRecord) {
    host_settings_t written = every_field_changed();
    ASSERT_TRUE(host_settings_write(written, path.c_str(), nullptr));
    EXPECT_EQ(1u, files());
    // The target starts from the defaults rather than from the written record, so a value that was
    // not read shows as a difference.
    host_settings_t got = defaults();
    ASSERT_EQ(host_settings_status::read, host_settings_read(&got, path.c_str(), stderr, nullptr));
    EXPECT_EQ(text_of(written), text_of(got));
    EXPECT_STREQ(written.Bios, got.Bios);
    EXPECT_EQ(written.bindings.player[0][7].pad, got.bindings.player[0][7].pad);
    EXPECT_EQ(written.bindings.shortcut[6].scancode, got.bindings.shortcut[6].scancode);
}

// The game mod's slots reach the file only through host_settings_ext, once
// the host has handed over the descriptor; an empty slot is skipped.
TEST_F(SettingsFile, TheGameModsSlots) {
    fake_mod mod;
    // Clears the global first, so the write below shows that the extension adds nothing while no
    // mod is set.
    host_settings_use_game_mod(nullptr);
    ASSERT_TRUE(host_settings_write(defaults(), path.c_str(), &host_settings_ext));
    EXPECT_EQ(default_file, read_file());

    cyc_game_mod descriptor{};
    descriptor.user = &mod;
    // Only the write slot is filled at first. The file then contains the mod's keys, and reading
    // it must succeed with nobody to take them.
    descriptor.settings_write = fake_mod::settings_write;
    host_settings_use_game_mod(&descriptor);
    ASSERT_TRUE(host_settings_write(defaults(), path.c_str(), &host_settings_ext));
    host_settings_t got = defaults();
    ASSERT_EQ(host_settings_status::read, host_settings_read(&got, path.c_str(), nullptr, &host_settings_ext));
    EXPECT_TRUE(mod.read.empty()) << "no settings_read slot";

    // The slot is filled after the descriptor was handed over and still takes effect, so the host
    // looks at this same object and does not work from a copy.
    descriptor.settings_read = fake_mod::settings_read;
    ASSERT_EQ(host_settings_status::read, host_settings_read(&got, path.c_str(), nullptr, &host_settings_ext));
    // The descriptor is a local, so the global is cleared before it goes out of scope.
    host_settings_use_game_mod(nullptr);
    const std::vector<std::string> expected = {"EnhancedGraphics|1", "BackgroundArtwork|0", "WaterMotion|1"};
    EXPECT_EQ(expected, mod.read);
}

TEST_F(SettingsFile, AMissingFileIsCreatedWithTheDefaults) {
    // Starting from changed values makes both outcomes visible: host_settings_read leaves them
    // alone when the file is missing, while host_settings_load puts the defaults in their place
    // and writes the file.
    host_settings_t settings = every_field_changed();
    EXPECT_EQ(host_settings_status::missing, host_settings_read(&settings, path.c_str(), stderr, nullptr));
    EXPECT_EQ(text_of(every_field_changed()), text_of(settings)) << "a missing file leaves the settings untouched";
    EXPECT_TRUE(host_settings_load(&settings, path.c_str(), stderr, nullptr));
    EXPECT_EQ(default_file, read_file());
    EXPECT_EQ(default_file, text_of(settings));

    // Where nothing can be created the run goes on, with a message.
    std::string nowhere = (dir / "no such folder" / "config.ini").string();
    message_capture messages;
    // The parent folder does not exist and is not created. The result is still true, since no
    // existing file is at risk; false is for a file that is there but cannot be read.
    EXPECT_TRUE(host_settings_load(&settings, nowhere.c_str(), messages.stream, nullptr));
    EXPECT_EQ("cannot write the settings file " + nowhere + "\n", messages.text());
}

TEST_F(SettingsFile, AnExistingFileIsReadNotReplaced) {
    cyc_test::write_bytes(path, std::string("[Audio]\nVolume = 12\n"));
    // The record starts zeroed.
    host_settings_t settings{};
    EXPECT_TRUE(host_settings_load(&settings, path.c_str(), stderr, nullptr));
    EXPECT_EQ(12u, settings.Volume);
    EXPECT_EQ("[Audio]\nVolume = 12\n", read_file());
}

// A folder or a FIFO named config.ini, or a file the user cannot read: the
// settings keep the defaults, a message names the file, and nothing is
// written over it.
TEST_F(SettingsFile, AnUnreadableFileIsLeftUntouched) {
    struct unreadable {
        const char* name;
        std::function<bool(const std::string&)> make;
        const char* why;
    };
    // Each make function puts one kind of obstacle at the path and returns whether that worked;
    // why is the reason expected in the message. A FIFO without a writer would block an ordinary
    // open for reading, so its type has to be noticed without waiting on it. The oversized file
    // has a valid start and then one long comment, so its size alone is the reason for the
    // refusal.
    const unreadable cases[] = {
        {"folder", [](const std::string& p) { return fs::create_directory(p) && (cyc_test::write_bytes(p + "/x", std::string("x")), true); },
         "not a regular file"},
        {"fifo", [](const std::string& p) { return mkfifo(p.c_str(), 0600) == 0; }, "not a regular file"},
        {"no permission", [](const std::string& p) {
             cyc_test::write_bytes(p, std::string("[Audio]\nVolume = 5\n"));
             return chmod(p.c_str(), 0) == 0;
         },
         "Permission denied"},
        {"too large", [](const std::string& p) {
             cyc_test::write_bytes(p, "[Audio]\nVolume = 5\n" + std::string(HOST_SETTINGS_LIMIT, '#'));
             return true;
         },
         "larger than 1048576 bytes"},
    };
    for (const unreadable& c : cases) {
        if (std::string(c.name) == "no permission" && geteuid() == 0) continue;  // root reads it all the same
        // The path still holds the previous case's folder, FIFO or file.
        fs::remove_all(path);
        ASSERT_TRUE(c.make(path)) << c.name;
        fs::file_status before = fs::status(path);
        // Asking for the size of a folder or a FIFO would throw, so those count as 0 and are
        // compared by type alone.
        auto file_size = [&] { return fs::is_regular_file(path) ? fs::file_size(path) : 0; };
        uintmax_t size_before = file_size();
        message_capture messages;
        // Changed values go in, so the defaults found afterwards must have been set by the load
        // itself.
        host_settings_t settings = every_field_changed();
        EXPECT_FALSE(host_settings_load(&settings, path.c_str(), messages.stream, nullptr)) << c.name;
        EXPECT_EQ("cannot read the settings file " + path + ": " + c.why + "; it is left as it is\n",
                  messages.text())
            << c.name;
        EXPECT_EQ(default_file, text_of(settings)) << c.name;
        EXPECT_EQ(before.type(), fs::status(path).type()) << c.name;
        EXPECT_EQ(size_before, file_size()) << c.name;
        EXPECT_EQ(1u, files()) << c.name;
        chmod(path.c_str(), 0700);  // so that the next case and the clean-up can remove it
    }
}

// A link named config.ini stays a link; the file it names gets the text and
// keeps its permission bits.
TEST_F(SettingsFile, WritesThroughALinkKeepingTheMode) {
    fs::path real = dir / "real.ini";
    cyc_test::write_bytes(real, std::string("[Audio]\nVolume = 12\n"));
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The link's target is relative and is resolved from the link's own folder, not from the
    // working directory.
    fs::create_symlink("real.ini", path);
    host_settings_t settings{};
    ASSERT_TRUE(host_settings_load(&settings, path.c_str(), stderr, nullptr));
    settings.Volume = 40;
    ASSERT_TRUE(host_settings_write(settings, path.c_str(), nullptr));
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(text_of(settings), cyc_test::read_text(real));
    // A replacement made as a fresh file would get default permission bits, so the writer has to
    // carry the old ones over.
    EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
              fs::status(real).permissions() & fs::perms::all);
    // The two entries are the link and its target.
    EXPECT_EQ(2u, files());
}

// A file size limit makes the write fail part way, as a full disk would.
TEST_F(SettingsFile, AFailedReplaceKeepsTheOldFile) {
    cyc_test::write_bytes(path, std::string("[Audio]\nVolume = 12\n"));
    bool written;
    {
        // The limit of 200 bytes is shorter than the default file, so the write breaks off part
        // way. The inner block ends the limit before the checks run.
        cyc_test::small_file_limit limit(200);
        written = host_settings_write(defaults(), path.c_str(), nullptr);
    }
    EXPECT_FALSE(written);
    EXPECT_EQ("[Audio]\nVolume = 12\n", read_file());
    EXPECT_EQ(1u, files()) << "the temporary is removed";
}

TEST(ExeDir, PathsBesideTheProgram) {
    // The expected folder comes from the running program's own link in /proc, so the result does
    // not depend on the working directory.
    fs::path folder = fs::read_symlink("/proc/self/exe").parent_path();
    EXPECT_EQ((folder / "config.ini").string(), host_settings_path());
    EXPECT_EQ((folder / "mods").string(), host_exe_dir_path("mods"));
}

}  // namespace
