#!/usr/bin/python3
"""Drives the real calvorn program in an X server, as a user would.

Each case starts its own Xvfb (a free display chosen by the server), openbox as the window
manager and `calvorn --simulate --show` with its data, runtime and configuration folders in a
temporary folder. Input is synthetic (xdotool, through XTest); the checks read the screen
(pixels through python3-xlib), where the controls are (the program's CALVORN_CONTROL_MAP file)
and, after a SIGTERM has ended the program through its normal shutdown, the simulated
keyboard's memory (--sim-dump).

Usage: gui_test.py CALVORN_EXECUTABLE CASE [CASE...]   (or "all")

CALVORN_GUI_WRAP runs the program under a wrapper (e.g. "valgrind --error-exitcode=99"), and
CALVORN_GUI_WAIT sets the longest single wait (seconds, default 30).
"""

import json
import os
import select
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

from Xlib import X, display as xdisplay

WAIT_S = float(os.environ.get("CALVORN_GUI_WAIT", "30"))  # the longest single wait
FOCUSED = 0x10
HOT = 0x01


class Failure(Exception):
    pass


def wait_for(what, probe, timeout=WAIT_S, interval=0.05):
    """Polls probe() until it returns something true; fails with `what` after `timeout`."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(interval)


class Control:
    def __init__(self, fields):
        self.window = int(fields[1])
        self.name = fields[2]
        self.cls = fields[3]
        self.text = fields[4]
        self.x, self.y, self.w, self.h = (int(v) for v in fields[5:9])
        self.state = int(fields[9])

    def centre(self):
        return self.x + self.w // 2, self.y + self.h // 2

    def __repr__(self):
        return "%s(%s %r @%d,%d %dx%d)" % (self.cls, self.name, self.text, self.x, self.y,
                                         self.w, self.h)


class ScreenMap:
    """One reading of the program's control map."""

    def __init__(self, text):
        self.windows = {}
        self.controls = []
        self.tooltip = (False, "")
        for line in text.splitlines():
            fields = line.split("\t")
            if fields[0] == "window" and len(fields) >= 7:
                self.windows[int(fields[1])] = (fields[2], *(int(v) for v in fields[3:7]))
            elif fields[0] == "control" and len(fields) >= 10:
                self.controls.append(Control(fields))
            elif fields[0] == "tooltip" and len(fields) >= 3:
                self.tooltip = (fields[1] == "1", fields[2])

    def popup_index(self):
        for index, window in self.windows.items():
            if window[0] == "popup":
                return index
        return None

    def find(self, name=None, text=None, cls=None, window=None):
        for c in self.controls:
            if ((name is None or c.name == name) and (text is None or c.text == text) and
                    (cls is None or c.cls == cls) and (window is None or c.window == window)):
                return c
        return None

    def popup_rows(self):
        index = self.popup_index()
        return [c for c in self.controls if c.window == index and c.cls.startswith("List")]

    def focused(self):
        for c in self.controls:
            if c.state & FOCUSED and c.window == 0:
                return c
        return None


class Session:
    """Xvfb + openbox + calvorn for one case."""

    def __init__(self, calvorn, name):
        self.calvorn = calvorn
        self.name = name
        self.folder = tempfile.mkdtemp(prefix="calvorn-gui-%s-" % name)
        self.map_path = os.path.join(self.folder, "controls.tsv")
        self.dump_path = os.path.join(self.folder, "keyboard.json")
        self.processes = []
        self.app = None
        self.x = None
        self.extra_env = {}  # for the program, set by a case's preparation

    def log(self, name):
        return open(os.path.join(self.folder, name), "w")

    def start(self):
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x900x24", "-nolisten",
             "tcp", "-noreset"], pass_fds=(write_end,), stdout=self.log("xvfb.log"),
            stderr=subprocess.STDOUT)
        self.processes.append(xvfb)
        os.close(write_end)
        # The server writes the display number and a newline when it is ready; the pipe stays
        # open until the whole line is read, or the server dies on its second write.
        number = b""
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], WAIT_S)
            chunk = os.read(read_end, 16) if ready else b""
            if not chunk:
                raise Failure("Xvfb did not start")
            number += chunk
        number = number.decode().strip()
        os.close(read_end)
        self.env = dict(os.environ)
        # The cases find controls by their English texts; the program starts in the locale's
        # language, so it runs in English whatever the caller's locale.
        for key in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "SESSION_MANAGER", "LC_ALL",
                    "LC_MESSAGES"):
            self.env.pop(key, None)
        run = os.path.join(self.folder, "run")
        os.makedirs(run, mode=0o700)
        self.env.update({
            "DISPLAY": ":" + number,
            "XDG_RUNTIME_DIR": run,
            "CALVORN_DATA_HOME": os.path.join(self.folder, "data"),
            "XDG_CONFIG_HOME": os.path.join(self.folder, "config"),
            "HOME": self.folder,
            "CALVORN_CONTROL_MAP": self.map_path,
            "LANG": "C.UTF-8",
            # Macro recording from the program's own window, whatever this machine's
            # /dev/input allows.
            "CALVORN_INPUT": "window",
        })
        self.env.update(self.extra_env)
        self.x = xdisplay.Display(":" + number)
        self.processes.append(subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                               stdout=self.log("openbox.log"),
                                               stderr=subprocess.STDOUT))
        # openbox owns the screen's window-manager selection once it manages windows.
        wait_for("openbox", lambda: self.x.get_selection_owner(
            self.x.intern_atom("WM_S0")) != X.NONE)
        wrapper = shlex.split(os.environ.get("CALVORN_GUI_WRAP", ""))
        self.app = subprocess.Popen([*wrapper, self.calvorn, "--simulate", "--show", "--sim-dump",
                                     self.dump_path], env=self.env,
                                    stdout=self.log("calvorn.out"),
                                    stderr=open(os.path.join(self.folder, "calvorn.err"), "w"))
        self.xdotool("search", "--sync", "--onlyvisible", "--name", "^Calvorn$")
        # The keyboard's page is built once the simulated keyboard has been found, and shows
        # its effect once the keyboard has been read.
        self.wait_map("the keyboard's effect",
                      lambda m: m.find(name="light_combo_modeSelect") is not None and
                      m.find(name="light_combo_modeSelect").text)
        self.settle()

    def xdotool(self, *args):
        result = subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True,
                                timeout=WAIT_S)
        if result.returncode != 0:
            raise Failure("xdotool %s: %s" % (" ".join(args), result.stderr.strip()))
        return result.stdout

    # --- reading ---
    def read_map(self):
        try:
            with open(self.map_path) as f:
                return ScreenMap(f.read())
        except FileNotFoundError:
            return ScreenMap("")

    def wait_map(self, what, probe):
        """Waits for a control-map reading for which probe(map) is true; returns the map."""
        def attempt():
            m = self.read_map()
            return m if probe(m) else None
        return wait_for(what, attempt)

    def wait_control(self, name, **kw):
        return self.wait_map(name, lambda m: m.find(name=name, **kw)).find(name=name, **kw)

    def settle(self):
        """Waits until what the control map says stops changing for a moment (the program has
        done what the last input asked). The key picture's animation changes no line."""
        last = None
        stable_since = time.monotonic()
        deadline = time.monotonic() + WAIT_S
        while time.monotonic() < deadline:
            try:
                with open(self.map_path) as f:
                    content = f.read()
            except FileNotFoundError:
                content = None
            now = time.monotonic()
            if content != last:
                last, stable_since = content, now
            elif now - stable_since > 0.4:
                return
            time.sleep(0.05)
        raise Failure("the screen did not settle")

    def pixel(self, x, y):
        image = self.x.screen().root.get_image(x, y, 1, 1, X.ZPixmap, 0xFFFFFFFF)
        b, g, r = image.data[0], image.data[1], image.data[2]
        return (r, g, b)

    def region(self, x, y, w, h):
        return bytes(self.x.screen().root.get_image(x, y, w, h, X.ZPixmap, 0xFFFFFFFF).data)

    # --- input ---
    def move(self, x, y):
        self.xdotool("mousemove", str(x), str(y))

    def click(self, x, y, button=1):
        self.move(x, y)
        self.xdotool("click", str(button))

    def click_control(self, control):
        self.click(*control.centre())

    def key(self, *keys):
        self.xdotool("key", "--clearmodifiers", *keys)

    # --- end ---
    def terminate(self):
        """Ends the program with SIGTERM and returns the keyboard memory it dumped."""
        self.app.send_signal(signal.SIGTERM)
        code = self.app.wait(timeout=WAIT_S)
        if code != 0:
            raise Failure("calvorn ended with %d after SIGTERM" % code)
        socket = os.path.join(self.env["XDG_RUNTIME_DIR"], "calvorn", "Calvorn.sock")
        if os.path.exists(socket):
            raise Failure("the socket is left behind")
        with open(self.dump_path) as f:
            return json.load(f)["devices"][0]

    def close(self, keep):
        if self.app is not None and self.app.poll() is None:
            self.app.kill()
            self.app.wait()
        if self.x is not None:
            self.x.close()
            self.x = None
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        if keep:
            print("  logs and screen map kept in", self.folder)
        else:
            shutil.rmtree(self.folder, ignore_errors=True)


LIST_BACKGROUND = (0x1B, 0x1F, 0x27)


def expect(condition, message):
    if not condition:
        raise Failure(message)


def open_list(s, combo):
    s.click_control(combo)
    m = s.wait_map("the drop list of " + combo.name, lambda m: m.popup_index() is not None)
    kind, x, y, w, h = m.windows[m.popup_index()]
    expect(y >= combo.y + combo.h - 1, "the list opens below its combo")
    rows = m.popup_rows()
    expect(rows, "the list has rows")
    # A list of one row (one profile) is one row high.
    expect(h > 30 or len(rows) == 1, "the list shows rows, not a sliver (%d pixels)" % h)
    return m, (x, y, w, h)


def list_closed(s, what):
    s.wait_map(what, lambda m: m.popup_index() is None)


def combos(m):
    return [c for c in m.controls if c.cls == "Combo" and c.window == 0]


def case_combos_open_and_close(s):
    """Every combo shown opens by mouse and closes by Escape, by a press outside, by its own
    combo and by a press on a tab."""
    m = s.read_map()
    shown = combos(m)
    expect(shown, "combos on the lighting page")
    for combo in shown:
        text = combo.text
        _, (x, y, w, h) = open_list(s, combo)
        # The list is drawn in the dark theme, readable.
        expect(s.pixel(x + w - 3, y + h // 2) != (255, 255, 255), "the list is themed")
        s.key("Escape")
        list_closed(s, "Escape to close " + combo.name)

        open_list(s, combo)
        s.click_control(m.find(text="LIGHTING EFFECT"))  # a label: the press does nothing else
        list_closed(s, "a press outside to close " + combo.name)

        open_list(s, combo)
        s.click_control(combo)
        list_closed(s, "a press on its combo to close " + combo.name)
        s.settle()
        expect(s.read_map().popup_index() is None, "the combo's own press does not reopen it")
        expect(s.read_map().find(name=combo.name).text == text, "nothing was chosen")

    # The combos that Custom and Fixed colour show.
    for effect in ("Custom", "Fixed colour"):
        choose_effect(s, effect)
        m = s.read_map()
        others = [c for c in combos(m) if c.name != "light_combo_modeSelect"]
        expect(others, "%s shows its own combo" % effect)
        for combo in others:
            open_list(s, combo)
            s.key("Escape")
            list_closed(s, "Escape to close " + combo.name)
            open_list(s, combo)
            s.click_control(m.find(text="LIGHTING EFFECT"))
            list_closed(s, "a press outside to close " + combo.name)

    combo = shown[0]
    open_list(s, combo)
    s.click_control(m.find(name="macro_Op_tab"))
    list_closed(s, "a tab press to close the list")
    # The press that closes a list is spent on it (as with the system's own lists); the
    # next one switches the tab.
    s.move(*m.find(name="macro_Op_tab").centre())
    s.xdotool("click", "1")
    s.wait_map("the macro tab", lambda m: m.find(name="macro_Op_tab").state & 0x08)
    s.click_control(s.read_map().find(name="deng_Op_tab"))
    s.wait_control("light_combo_modeSelect")
    s.terminate()


def case_pick_after_scrolling(s):
    """Scrolling the open effect list redraws it; the click takes the row shown under the
    mouse, and the choice reaches the keyboard."""
    combo = s.read_map().find(name="light_combo_modeSelect")
    before = combo.text
    m, (x, y, w, h) = open_list(s, combo)
    px, py = x + w // 3, y + 15
    s.move(px, py)
    first = s.wait_map("hover", lambda m: any(r.state & HOT for r in m.popup_rows()))
    hovered = [r for r in first.popup_rows() if r.state & HOT][0]
    shot = s.region(x, y, w, h)
    for _ in range(5):  # past the effect chosen now
        s.xdotool("click", "5")
    def moved(m):
        rows = [r for r in m.popup_rows() if r.y <= py < r.y + r.h and r.state & HOT]
        return rows and rows[0].text != hovered.text
    s.wait_map("the list to scroll and the hover to follow", moved)
    # The row under the mouse once every notch has been taken: on a busy machine the last
    # ones may still be on their way when the list first moves.
    s.settle()
    m = s.read_map()
    shown = [r for r in m.popup_rows() if r.y <= py < r.y + r.h][0]
    expect(s.region(x, y, w, h) != shot, "the scrolled list is repainted")
    expect(s.pixel(x + w // 2, shown.y + shown.h - 3) != LIST_BACKGROUND,
           "the hovered row is highlighted")
    s.xdotool("click", "1")
    list_closed(s, "the pick to close the list")
    m = s.wait_map("the chosen effect", lambda m: m.find(name=combo.name).text == shown.text)
    expect(shown.text != before, "another effect was chosen")
    memory = s.terminate()
    expect(memory["params"][1] != 4, "the new effect was written to the keyboard")


def case_wheel_over_closed_combo(s):
    """The wheel over a closed combo changes nothing and writes nothing."""
    combo = s.read_map().find(name="light_combo_modeSelect")
    s.move(*combo.centre())
    for _ in range(4):
        s.xdotool("click", "5")
    s.settle()
    expect(s.read_map().find(name=combo.name).text == combo.text, "the effect stayed")
    memory = s.terminate()
    expect(memory["params"][1] == 4, "nothing was written")


def case_tab_through_lighting(s):
    """Tab moves the focus among the lighting panel's controls with a visible mark; Enter
    opens the focused combo and Escape closes it."""
    seen = []
    for _ in range(40):
        s.key("Tab")
        m = s.wait_map("the focus to move",
                       lambda m: m.focused() is not None and
                       (not seen or m.focused().name != seen[-1] or len(seen) > 30))
        focused = m.focused()
        seen.append(focused.name)
        if focused.name == "light_combo_modeSelect":
            break
    expect("light_combo_modeSelect" in seen, "Tab reaches the effect list: %s" % seen)
    combo = m.find(name="light_combo_modeSelect")
    s.settle()
    expect(s.pixel(combo.x, combo.y + combo.h // 2) == (0x2E, 0xC5, 0xFF),
           "the focus mark is drawn")
    s.key("Tab")
    m = s.wait_map("the next control", lambda m: m.focused() and m.focused().name != combo.name)
    s.key("shift+Tab")
    s.wait_map("back to the effect list", lambda m: m.focused() and m.focused().name == combo.name)
    s.key("Return")
    s.wait_map("Enter to open the list", lambda m: m.popup_index() is not None)
    s.key("Down")
    s.key("Escape")
    list_closed(s, "Escape to close it")
    expect(s.read_map().find(name=combo.name).text == combo.text, "Escape chose nothing")
    s.terminate()


def case_hover_shows_tooltip(s):
    """A mouse resting on a control with a tooltip shows it."""
    m = s.read_map()
    target = m.find(name="control_light_status")
    x, y = target.centre()
    below = s.region(x, y + 12, 160, 40)
    s.move(x, y)
    s.move(x + 1, y)
    m = s.wait_map("the tooltip", lambda m: m.tooltip[0])
    expect("Calvorn" in m.tooltip[1], "the status switch explains itself: %r" % m.tooltip[1])
    s.settle()
    expect(s.region(x, y + 12, 160, 40) != below, "the tooltip is on screen")
    s.terminate()


def case_status_switch(s):
    """The status line's lighting-control switch is clicked and says so in English."""
    status = s.read_map().find(name="control_light_status")
    expect(status.text == "Lighting control on", status.text)
    s.click_control(status)
    s.wait_map("the switch to turn off",
               lambda m: m.find(name="control_light_status").text == "Lighting control off")
    s.terminate()


def choose_row(s, combo_name, text):
    """Opens the drop list of `combo_name` and clicks its row `text`."""
    combo = s.wait_control(combo_name)
    m, (x, y, w, h) = open_list(s, combo)
    s.move(x + w // 3, y + h // 2)

    def shown_row(m):
        row = m.find(text=text, window=m.popup_index())
        return row if row is not None and row.y >= y and row.y + row.h <= y + h else None

    for _ in range(30):
        if shown_row(m):
            break
        s.xdotool("click", "5")
        s.settle()
        m = s.read_map()
    row = shown_row(m)
    expect(row is not None, "%s offers %s" % (combo_name, text))
    s.click_control(row)
    list_closed(s, "choosing " + text)
    s.wait_map(text + " chosen", lambda m: m.find(name=combo_name).text == text)


def choose_effect(s, name):
    """Chooses effect `name` from the effect list, scrolling the open list to it."""
    choose_row(s, "light_combo_modeSelect", name)
    s.settle()


def case_paint_three_keys(s):
    """Three keys painted in Custom mode reach the keyboard's custom light memory."""
    choose_effect(s, "Custom")
    keys = [c for c in s.read_map().controls if c.cls == "DeviceKeyButton"]
    expect(len(keys) > 10, "the key picture")
    painted = []
    for key in (keys[5], keys[20], keys[40]):
        s.click_control(key)
        painted.append(key.name)
    s.settle()
    memory = s.terminate()
    lit = sum(1 for v in memory["custom_light"] if v)
    expect(lit >= 3, "three painted keys in the custom light memory (%d values set)" % lit)


def case_remap_key(s):
    """On the keys tab the key A is picked, given media Play/Pause and saved to the keyboard:
    its cap and the key list name the new function, and the keyboard and the profile hold it."""
    s.click_control(s.wait_control("key_Op_tab"))
    s.click_control(s.wait_control("key_64"))
    s.wait_control("keyset_function_combo")
    choose_row(s, "keyset_function_combo", "Media")
    choose_row(s, "keyset_media_combo", "Play/Pause")
    s.wait_map("the cap of A to name its new function",
               lambda m: m.find(name="key_64").text == "Play")
    s.wait_map("the key list to show Play/Pause",
               lambda m: m.find(text="Play/Pause", cls="Label") is not None)
    s.click_control(s.wait_control("key_butt_prosave"))
    s.settle()
    memory = s.terminate()
    table = memory["key_table"]
    codes = [tuple(table[i:i + 3]) for i in range(0, len(table) - 2, 3)]
    expect((0x30, 0xCD, 0x00) in codes, "the keyboard's key table holds Play/Pause")
    expect((0x20, 0x00, 0x04) not in codes, "no key of the keyboard types A any more")
    folder = os.path.join(s.folder, "data", "Calvorn", "keyboard")
    profiles = [f for f in os.listdir(folder) if f.endswith(".Json")]
    expect(len(profiles) == 1, "one profile (%s)" % profiles)
    with open(os.path.join(folder, profiles[0])) as f:
        keys = json.load(f)["Device"][0]["KeyList"]
    expect(keys[64]["Assignment"] == 0x30CD00, "the profile holds Play/Pause for A")


def case_capture_key(s):
    """A key pressed while the key edit has the focus becomes the picked key's function."""
    s.click_control(s.wait_control("key_Op_tab"))
    s.click_control(s.wait_control("key_64"))
    s.wait_control("keyset_function_combo")
    choose_row(s, "keyset_function_combo", "Keyboard key")
    s.click_control(s.wait_control("keyset_keyboard_text_edit"))
    s.settle()
    s.xdotool("key", "shift+b")
    s.wait_map("the key edit to name B",
               lambda m: m.find(name="keyset_keyboard_text_edit").text == "B")
    s.wait_map("the cap of A to show Shift+B",
               lambda m: m.find(name="key_64").text == "Shift+B")
    s.terminate()


def case_macro_add_and_insert(s):
    """On the Macros tab a macro is added and given actions by mouse: a pointer movement from
    its button, and a left click from the row menu (a double click on a row opens it). Saved,
    the macros reach the keyboard's macro memory."""
    s.click_control(s.read_map().find(name="macro_Op_tab"))
    s.click_control(s.wait_control("macro_btn_name_add"))
    s.wait_map("the new macro in the list", lambda m: m.find(text="macro_1", cls="ListTextElement"))
    s.settle()
    s.click_control(s.read_map().find(name="macro_inset_moveleftkey_btn"))
    row = s.wait_control("macro_action")
    s.move(row.x + 20, row.y + row.h // 2)
    s.xdotool("click", "--repeat", "2", "--delay", "80", "1")
    m = s.wait_map("the row menu", lambda m: m.popup_index() is not None)
    left = m.find(name="macro_menu_left", window=m.popup_index())
    expect(left is not None, "the menu offers the left button")
    s.move(*left.centre())
    m = s.wait_map("the left button's commands", lambda m: m.find(name="left_click"))
    s.click_control(m.find(name="left_click"))

    def rows(m):
        return [c for c in m.controls if c.name == "macro_action" and c.window == 0]
    s.wait_map("three action rows", lambda m: len(rows(m)) == 3)
    s.click_control(s.read_map().find(name="macro_btn_save"))
    s.settle()
    memory = s.terminate()
    image = memory["macro"]
    expect(image[0:2] == [0xAA, 0x55], "a macro image in the keyboard (%r)" % image[0:6])
    expect(image[4] == 1 and image[18] == 3, "one macro of three actions (%r)" % image[0:24])
    # Move left (type 4 with the press flag), left press, left release.
    expect([image[24], image[28], image[32]] == [0x84, 0x81, 0x01],
           "the actions in order (%r)" % image[20:36])


def choose_profile(s, name):
    """Chooses profile `name` in the profile list by mouse and waits for it to apply."""
    choose_row(s, "device_profile_combo", name)
    time.sleep(0.5)  # the switch follows the choice after 400 ms
    s.settle()


def case_profiles_add_rename_switch(s):
    """A profile added, renamed and given its own effect in the profile menu; switching back
    to the first by mouse writes the first one's settings to the keyboard."""
    expect(s.read_map().find(name="device_profile_combo").text == "profile1", "one profile")
    s.click_control(s.read_map().find(name="profile_fun_spread_btn"))
    add = s.wait_control("device_add_btn")
    s.click_control(add)
    s.settle()
    choose_profile(s, "profile2")
    edit = s.wait_control("device_profile_name_edit", text="profile2")
    s.click_control(edit)
    s.key("ctrl+a")
    s.xdotool("type", "--delay", "20", "Gaming")
    s.click_control(s.read_map().find(name="device_profile_edit_save_btn"))
    s.wait_map("the new name in the list",
               lambda m: m.find(name="device_profile_combo").text == "Gaming")
    s.click_control(s.read_map().find(name="profile_fun_spread_btn"))
    s.wait_map("the menu to close", lambda m: m.find(name="device_add_btn") is None)
    choose_effect(s, "Custom")
    choose_profile(s, "profile1")
    expect(s.read_map().find(name="light_combo_modeSelect").text != "Custom",
           "the panel shows profile1's effect")
    memory = s.terminate()
    expect(memory["params"][1] == 4, "profile1's effect is on the keyboard (%d)" %
           memory["params"][1])
    folder = os.path.join(s.folder, "data", "Calvorn", "keyboard")
    with open(os.path.join(folder, "ProfileList.ini")) as f:
        listed = json.load(f)
    names = [p["profilename"] for p in listed["profilelist"]]
    expect(names == ["profile1", "Gaming"], "the stored names: %s" % names)
    expect(listed["profileselect"] == 0, "profile1 is stored as selected")
    with open(os.path.join(folder, listed["profilelist"][1]["profileUUID"] + ".Json")) as f:
        gaming = json.load(f)
    expect(gaming["Device"][0]["LightInfo"]["SelectItem"] == 20, "Gaming kept Custom")


def case_record_macro(s):
    """A macro recorded by the window path: keys typed into Calvorn's window (A held down with
    the desktop repeating it, then B) and a right click become rows with their delays; the
    click on Stop is not recorded. CALVORN_GUI_SHOTS names a folder for a screenshot."""
    s.click_control(s.wait_control("macro_Op_tab"))
    s.click_control(s.wait_control("macro_btn_name_add"))
    s.wait_map("a macro", lambda m: any(c.name == "macro_name_list" for c in m.controls))
    s.settle()
    s.click_control(s.wait_control("macro_btn_starredio"))
    stop = s.wait_map("the stop button", lambda m: m.find(name="macro_btn_stopredio") and
                      m.find(name="macro_btn_starredio") is None).find(name="macro_btn_stopredio")
    s.xdotool("keydown", "a")
    time.sleep(0.7)  # long enough for the desktop's key repeat
    s.xdotool("keyup", "a")
    time.sleep(0.3)
    s.xdotool("key", "b")
    actions = s.read_map().find(name="macro_action_list")
    s.click(actions.x + actions.w // 2, actions.y + actions.h - 10, button=3)
    s.click_control(stop)
    m = s.wait_map("the recording to end", lambda m: m.find(name="macro_btn_starredio"))
    s.settle()
    m = s.read_map()
    delays = [c.text for c in m.controls if c.name == "macro_delay"]
    expect(len(delays) == 6, "six rows: A down, A up, B down, B up, right down, right up "
           "(delays %r)" % delays)
    expect(int(delays[0]) >= 600, "A was held about 0.7 s (%r)" % delays)
    expect(delays[-1] == "0", "the last row keeps 0 (%r)" % delays)
    shots = os.environ.get("CALVORN_GUI_SHOTS")
    if shots:
        s.move(actions.x + actions.w // 2, actions.y + actions.h // 2)
        for _ in range(3):
            s.xdotool("click", "4")  # the first rows in view
        s.settle()
        window = m.windows[0]
        subprocess.run(["import", "-window", "root", "-crop",
                        "%dx%d+%d+%d" % (window[3], window[4], window[1], window[2]),
                        os.path.join(shots, "record_macro.png")],
                       env=s.env, check=True, timeout=WAIT_S)


def read_json(path):
    try:
        with open(path) as f:
            return json.load(f)
    except (FileNotFoundError, ValueError):
        return None


def case_settings_and_background(s):
    """The gear opens the settings window; a language chosen in its list is applied and kept;
    Close closes it; the palette under the skin button sets and keeps a background."""
    s.click_control(s.read_map().find(name="setbtn"))
    combo = s.wait_control("Language_combox_info")
    expect(combo.text == "English", "the applied language is preselected (%r)" % combo.text)
    m, _ = open_list(s, combo)
    expect(len(m.popup_rows()) == 13, "thirteen languages (%d)" % len(m.popup_rows()))
    s.click_control(m.find(text="Deutsch", window=m.popup_index()))
    list_closed(s, "choosing Deutsch")
    store = os.path.join(s.env["XDG_CONFIG_HOME"], "Calvorn", "registry.json")
    wait_for("the choice to be kept",
             lambda: (read_json(store) or {}).get("LANGUAGE") == 1031)
    s.click_control(s.wait_control("laterbtn"))
    s.wait_map("the settings window to close",
               lambda m: m.find(name="Language_combox_info") is None)

    s.click_control(s.read_map().find(name="skinbtn"))
    m = s.wait_map("the background palette", lambda m: m.popup_index() is not None)
    images = [c for c in m.controls
              if c.window == m.popup_index() and c.name == "skin_image_btn"]
    expect(len(images) == 5, "five background images (%d)" % len(images))
    s.click_control(images[1])
    kept = os.path.join(s.env["CALVORN_DATA_HOME"], "Calvorn", "main.ini")
    wait_for("the background to be kept",
             lambda: ((read_json(kept) or {}).get("SKINIMAGE") or {}).get("IMAGE") ==
             "backgrounds/aurora.png")
    s.terminate()


def case_animate(s):
    """The preview animates untouched for CALVORN_GUI_ANIMATE seconds (20), then the program
    ends: a run for memory checkers, not part of the suite."""
    time.sleep(float(os.environ.get("CALVORN_GUI_ANIMATE", "20")))
    s.terminate()


UPDATE_SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "net",
                             "http_test_server.py")


def prepare_update_service(s):
    """A local update service that offers new firmware for the simulated keyboard."""
    script = os.path.join(s.folder, "update-script.json")
    with open(script, "w") as f:
        json.dump({"body": json.dumps({"version": "0", "name": "Calvorn"}),
                   "by_key": {"TV_1_KBC-0901-A_KB_1": json.dumps(
                       {"version": "ffff", "name": "Keyboard firmware"})}}, f)
    server = subprocess.Popen(["/usr/bin/python3", UPDATE_SERVER, "--script", script, "--log",
                               os.path.join(s.folder, "update-log.jsonl")],
                              stdout=subprocess.PIPE, stderr=s.log("update-server.log"))
    s.processes.append(server)
    port = int(server.stdout.readline() or 0)
    expect(port > 0, "the update service started")
    s.extra_env["CALVORN_UPDATE_URL"] = "http://127.0.0.1:%d/api/" % port


def case_update_tab(s):
    """The settings window's update tab shows the firmware a local service offers; confirmed,
    the row follows the updater's progress sent from another process."""
    s.click_control(s.read_map().find(name="setbtn"))
    s.click_control(s.wait_control("set_update_tab"))
    s.wait_map("the offer", lambda m: m.find(name="Update_Status_text", text="Updates are available"))
    m = s.read_map()
    expect(m.find(name="check_name_select", text="Keyboard firmware") is not None, "the row")
    expect(m.find(name="updateRev", text="Vffff") is not None, "the offered version")
    # Unticked, the confirm button goes; ticked again, it comes back.
    tick = m.find(name="check_name_select", text="Keyboard firmware")
    s.click_control(tick)
    s.wait_map("the button hidden", lambda m: m.find(name="update_fw_and_ap") is None)
    s.click_control(tick)
    s.click_control(s.wait_control("update_fw_and_ap"))
    s.click_control(s.wait_control("update_OK_btn"))
    s.wait_map("the row waits", lambda m: m.find(name="update_status_text", text="Waiting to download"))

    def send(wparam, lparam):
        subprocess.run([s.calvorn, "--send", "UWM_UPDATE_PROGRESS", str(wparam), str(lparam)],
                       env=s.env, check=True, timeout=WAIT_S)
    send(4, 40)
    s.wait_map("the progress", lambda m: m.find(name="update_progress_value", text="40%"))
    send(1, 0)
    s.wait_map("the end", lambda m: m.find(name="Update_Status_text").text.startswith(
        "Everything is up to date."))
    expect(s.read_map().find(name="OldRev", text="Vffff") is not None, "the new version")
    s.click_control(s.read_map().find(name="laterbtn"))
    s.settle()
    s.terminate()


PREPARE = {"update_tab": prepare_update_service}

CASES = {
    "combos_open_and_close": case_combos_open_and_close,
    "pick_after_scrolling": case_pick_after_scrolling,
    "wheel_over_closed_combo": case_wheel_over_closed_combo,
    "tab_through_lighting": case_tab_through_lighting,
    "hover_shows_tooltip": case_hover_shows_tooltip,
    "status_switch": case_status_switch,
    "paint_three_keys": case_paint_three_keys,
    "remap_key": case_remap_key,
    "capture_key": case_capture_key,
    "macro_add_and_insert": case_macro_add_and_insert,
    "profiles_add_rename_switch": case_profiles_add_rename_switch,
    "record_macro": case_record_macro,
    "settings_and_background": case_settings_and_background,
    "animate": case_animate,
    "update_tab": case_update_tab,
}


def main(argv):
    if len(argv) < 3:
        print(__doc__)
        return 2
    calvorn = os.path.abspath(argv[1])
    names = [n for n in CASES if n != "animate"] if argv[2:] == ["all"] else argv[2:]
    failed = []
    for name in names:
        session = Session(calvorn, name)
        started = time.monotonic()
        ok = False
        try:
            if name in PREPARE:
                PREPARE[name](session)
            session.start()
            CASES[name](session)
            ok = True
        except Exception:  # a failed check or a broken run: report it and go on
            traceback.print_exc()
        finally:
            session.close(keep=not ok)
        print("%s %s (%.1f s)" % ("PASS" if ok else "FAIL", name, time.monotonic() - started))
        if not ok:
            failed.append(name)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
