#!/usr/bin/env python3
"""The window under a real X server, as a player meets it: Xvfb draws the
window, xdotool presses the keys. The program runs from a copy of the runner
in a fresh folder, so config.ini and the saves folder beside it are the
test's own.

- The window shows the picture scaled three times (WindowScale 3), read back
  from the X server, and F12 saves that picture, equal to the headless run's
  screenshot, under the first free name (cyc_shot_0000.png is an earlier
  run's and stays).
- F8 saves the quick slot (saves/NAME.state and its line), F9 loads it.
- F11 switches to fullscreen and writes Fullscreen = 1 to config.ini at once.
- SIGTERM closes the window like its close button: exit code 0.

Exits 77 (reported skipped) when Xvfb or xdotool is missing. With
CYC_WINDOW_SHOT=FILE it also keeps the window's picture as a PNG there.
Usage: window_x11.py RUNNER IMAGE
"""
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from xvfb import start_xvfb  # noqa: E402

SKIP = 77
SCALE = 3
WAIT = 30  # seconds for anything the program should do


def fail(message):
    sys.exit("FAIL: " + message)


def wait_for(what, test):
    deadline = time.time() + WAIT
    while time.time() < deadline:
        if test():
            return
        time.sleep(0.05)
    fail("waited in vain for " + what)


def read_png(path):
    """Width, height and rows of RGB triples of a truecolour PNG."""
    data = open(path, "rb").read()
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">II", body[:8])
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height = header
    raw = zlib.decompress(idat)
    stride = width * 3 + 1
    rows = [raw[y * stride + 1:(y + 1) * stride] for y in range(height)]
    return width, height, [[tuple(r[3 * x:3 * x + 3]) for x in range(width)] for r in rows]


def write_png(path, width, height, rows):
    raw = b"".join(b"\0" + bytes(c for pixel in row for c in pixel) for row in rows)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def window_picture(env, window):
    """The window's contents as the X server holds them (xwd, 24-bit TrueColor)."""
    dump = subprocess.run(["xwd", "-silent", "-id", window], env=env, capture_output=True, check=True).stdout
    fields = struct.unpack(">25I", dump[:100])
    header_size, width, height = fields[0], fields[4], fields[5]
    byte_order, bits, stride, ncolors = fields[7], fields[11], fields[12], fields[19]
    if bits != 32:
        fail("xwd gave %d bits per pixel" % bits)
    start = header_size + 12 * ncolors
    order = "<" if byte_order == 0 else ">"
    rows = []
    for y in range(height):
        line = struct.unpack(order + "%dI" % width, dump[start + y * stride:start + y * stride + 4 * width])
        rows.append([((p >> 16) & 255, (p >> 8) & 255, p & 255) for p in line])
    return width, height, rows


def main(runner, image):
    for tool in ("Xvfb", "xdotool", "xwd"):
        if not shutil.which(tool):
            print("%s is not installed; skipped" % tool)
            sys.exit(SKIP)
    work = tempfile.mkdtemp(prefix="cyc_window_x11_")
    server, display = start_xvfb("1024x768x24", WAIT)
    if not display:
        fail("Xvfb did not start")
    program = None
    try:
        shutil.copy(runner, os.path.join(work, "cyc_runner"))
        env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy")
        # In a sanitizer build: the X11, GL and D-Bus libraries that SDL loads
        # and unloads again leave allocations behind that LeakSanitizer cannot
        # even name. The runner's own allocations are checked for leaks by
        # the runs under SDL's dummy drivers.
        env["ASAN_OPTIONS"] = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "detect_leaks=0"]))
        for name in ("SDL_VIDEODRIVER", "WAYLAND_DISPLAY"):
            env.pop(name, None)
        subprocess.run([runner, image, "--headless", "--frames", "120", "--screenshot", "headless.png"], cwd=work,
                       stdout=subprocess.DEVNULL, check=True)
        earlier = os.path.join(work, "cyc_shot_0000.png")
        with open(earlier, "wb") as f:
            f.write(b"an earlier run's shot")
        out = open(os.path.join(work, "out.txt"), "w+")
        program = subprocess.Popen([os.path.join(work, "cyc_runner"), image], cwd=work, env=env, stdout=out,
                                   stderr=subprocess.STDOUT)

        def xdotool(*args):
            return subprocess.run(["xdotool"] + list(args), env=env, capture_output=True, text=True,
                                  timeout=WAIT).stdout.split()

        def printed(text):
            return lambda: text in open(out.name).read()

        def press(key):
            xdotool("keydown", key)
            time.sleep(0.2)  # held for several frames, as a finger does
            xdotool("keyup", key)

        found = []
        wait_for("the window", lambda: program.poll() is not None or
                 found.extend(xdotool("search", "--onlyvisible", "--pid", str(program.pid))) or found)
        if not found:
            fail("no window: " + open(out.name).read())
        window = found[0]
        xdotool("windowfocus", "--sync", window)
        time.sleep(1.0)  # the scene is drawn in its first frames and then stays

        press("F12")
        wait_for("the screenshot line", printed("saved cyc_shot_0001.png\n"))
        if open(earlier, "rb").read() != b"an earlier run's shot":
            fail("F12 replaced an earlier screenshot")
        shot = os.path.join(work, "cyc_shot_0001.png")
        if open(shot, "rb").read() != open(os.path.join(work, "headless.png"), "rb").read():
            fail("F12's picture differs from the headless screenshot")
        width, height, picture = read_png(shot)
        shown_width, shown_height, shown = window_picture(env, window)
        if os.environ.get("CYC_WINDOW_SHOT"):
            write_png(os.environ["CYC_WINDOW_SHOT"], shown_width, shown_height, shown)
        if (shown_width, shown_height) != (SCALE * width, SCALE * height):
            fail("the window is %dx%d" % (shown_width, shown_height))
        for y in range(shown_height):
            for x in range(shown_width):
                if shown[y][x] != picture[y // SCALE][x // SCALE]:
                    fail("the window differs from the picture at %d,%d" % (x, y))

        press("F8")
        state = os.path.join(work, "saves", os.path.splitext(os.path.basename(image))[0] + ".state")
        wait_for("the quick save", lambda: os.path.isfile(state) and "STATE SAVED\n" in open(out.name).read())
        press("F9")
        wait_for("the quick load", printed("STATE LOADED\n"))

        config = os.path.join(work, "config.ini")
        if "Fullscreen = 0\n" not in open(config).read():
            fail("config.ini does not start windowed")
        press("F11")
        wait_for("Fullscreen = 1 in config.ini", lambda: "Fullscreen = 1\n" in open(config).read())

        program.send_signal(signal.SIGTERM)
        code = program.wait(timeout=WAIT)
        if code != 0:
            fail("exit code %d: %s" % (code, open(out.name).read()))
        if "Fullscreen = 1\n" not in open(config).read():
            fail("the settings written at the end lost the fullscreen switch")
        print(open(out.name).read(), end="")
    finally:
        if program and program.poll() is None:
            program.kill()
            program.wait()
        server.terminate()
        server.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]))
