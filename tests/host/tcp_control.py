#!/usr/bin/env python3
"""The control port as a script meets it: a real cyc_runner in its window
under SDL's dummy video and audio drivers, driven over a TCP socket.

- Every command's success reply and its error texts; ids as numbers, hex
  and strings; two requests in one packet; a line split across packets; an
  over-long line; malformed JSON; the JSON escapes of a path.
- Clients that vanish mid-reply or reconnect, and one that never reads
  while the window goes on at full speed (it is dropped after a bounded
  wait).
- Files written by commands land where the request says and a path that
  cannot be written leaves no file behind.
- The disk commands over a disk program, a port out of range, and "quit"
  ending the run with exit code 0.

Usage: tcp_control.py RUNNER IMAGE DISK_BIOS
"""
import json
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

WAIT = 20  # seconds for anything the program should do
FAILURES = []


def check(condition, message):
    if not condition:
        FAILURES.append(message)
        print("FAIL: " + message)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Client:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=WAIT)
        self.pending = b""

    def send(self, data):
        self.sock.sendall(data.encode() if isinstance(data, str) else data)

    def line(self):
        while b"\n" not in self.pending:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise ConnectionError("closed before a reply")
            self.pending += chunk
        text, self.pending = self.pending.split(b"\n", 1)
        return json.loads(text)

    def ask(self, request):
        self.send((request if isinstance(request, str) else json.dumps(request)) + "\n")
        return self.line()

    def close(self):
        self.sock.close()


class Runner:
    """A windowed cyc_runner with the control port, in the test's folder."""

    def __init__(self, runner, image, folder, extra=(), env_port=False):
        self.folder = folder
        self.port = free_port()
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
        args = [runner, image, "--hidden", "--config", os.path.join(folder, "config.ini")] + list(extra)
        if env_port:
            env["ZANDREL_CYC_TCP"] = str(self.port)
        else:
            args += ["--tcp", str(self.port)]
        self.out = open(os.path.join(folder, "out.txt"), "w+")
        self.err = open(os.path.join(folder, "err.txt"), "w+")
        self.process = subprocess.Popen(args, cwd=folder, env=env, stdout=self.out, stderr=self.err)
        deadline = time.time() + WAIT
        while "[cyc tcp] listening" not in self.stdout():
            if self.process.poll() is not None or time.time() > deadline:
                raise RuntimeError("no listening line: " + self.stdout() + self.stderr())
            time.sleep(0.02)

    def stdout(self):
        return open(self.out.name).read()

    def stderr(self):
        return open(self.err.name).read()

    def client(self):
        return Client(self.port)

    def finish(self):
        """Quits over the port; the exit code."""
        c = self.client()
        reply = c.ask({"cmd": "quit", "id": 99})
        check(reply == {"id": 99, "ok": True}, "quit replies plainly: %r" % reply)
        c.close()
        return self.process.wait(WAIT)


def err(reply, text):
    return reply.get("ok") is False and reply.get("err") == text


def frame(c):
    return c.ask("ping")["frame"]


def wait_frames(c, count):
    start = frame(c)
    while frame(c) < start + count:
        time.sleep(0.01)


def png_size(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">II", data[16:24])


def leftovers(folder):
    return [n for n in os.listdir(folder) if ".tmp-" in n]


# Each request and what its reply must hold (a dict of members, or an error
# text); one running program answers them in order.
ERROR_CASES = [
    ({"cmd": "nosuch"}, "unknown command (try help)"),
    ({"cmd": "key"}, 'key: name must be an SDL key name ("D", "Return", "Escape", "F1")'),
    ({"cmd": "key", "name": "NotAKey"}, 'key: name must be an SDL key name ("D", "Return", "Escape", "F1")'),
    ({"cmd": "pad"}, 'pad: buttons is SDL controller button names joined by + ("leftshoulder", "a+start")'),
    ({"cmd": "pad", "buttons": "leftx+"}, "pad: unknown button names"),
    ({"cmd": "pad", "buttons": "nothing"}, "pad: unknown button names"),
    ({"cmd": "action"}, "action: name"),
    ({"cmd": "action", "name": "a", "player": 3},
     "action: a shortcut (disk, menu, fast_forward, screenshot, fullscreen) or a button (a ... right)"),
    ({"cmd": "action", "name": "jump"},
     "action: a shortcut (disk, menu, fast_forward, screenshot, fullscreen) or a button (a ... right)"),
    ({"cmd": "disk", "do": "eject"}, "disk: not a disk program"),
    ({"cmd": "menu", "open": True}, "menu: built without tarvel-ui"),
    ({"cmd": "hle", "axis": "auto-swap"}, "hle: axis (auto-swap, fast-load, ...) and value (on, off, default)"),
    ({"cmd": "hle", "axis": "turbo", "value": "on"}, "hle: unknown axis"),
    ({"cmd": "screenshot"}, "screenshot: path"),
    ({"cmd": "screenshot", "layer": "sprites", "path": "x.png"},
     "screenshot: layer is picture (the game alone) or ui (what the window presents)"),
    ({"cmd": "read_ram", "addr": 65535, "len": 2}, "read_ram: addr, len (<= 4096)"),
    ({"cmd": "read_ram", "len": 4097}, "read_ram: addr, len (<= 4096)"),
    ({"cmd": "read_ram", "addr": -1}, "read_ram: addr, len (<= 4096)"),
    ({"cmd": "ring_dump"}, "ring_dump: path [first, last]"),
    ({"cmd": "save_state"}, "save_state: path"),
    ({"cmd": "load_state"}, "load_state: path"),
    ({"cmd": "video", "mode": "wide"}, "video: mode is stock, 16:9, 21:9, 32:9 or fit"),
    ({"cmd": "window_size", "w": 640}, "window_size: w, h"),
    ({"cmd": "window_size", "w": 63, "h": 480}, "window_size: w, h"),
    ({"cmd": "window_size", "w": 640, "h": 8193}, "window_size: w, h"),
]


def test_errors(c):
    for request, text in ERROR_CASES:
        request = dict(request, id=11)
        reply = c.ask(request)
        check(reply.get("id") == 11 and err(reply, text), "%s: %r" % (json.dumps(request), reply))


def test_ids_and_framing(c):
    check(c.ask("ping")["id"] == 0, "a bare line runs with id 0")
    check(c.ask('{"cmd":"ping","id":42}')["id"] == 42, "a numeric id")
    check(c.ask('{"cmd":"ping","id":-7}')["id"] == -7, "a negative id")
    check(c.ask('{"cmd":"ping","id":"17"}')["id"] == 17, "an id as a string of digits")
    check(c.ask('{"cmd":"ping","id":"0x1f"}')["id"] == 31, "a hexadecimal id")
    check(c.ask('{"cmd":"ping","id":"abc"}')["id"] == 0, "an id that is no number")
    check(c.ask('{"cmd":"ping","id":99999999999}')["id"] == 2147483647, "an id beyond int is held to its range")
    check(c.ask('{"cmd":"ping"  ,  "id" :\t5}\r')["id"] == 5, "blanks around the colon and a carriage return")
    # Two requests in one packet: both run, in order.
    c.send('{"cmd":"ping","id":1}\n{"cmd":"read_ram","id":2,"addr":0,"len":1}\n')
    first, second = c.line(), c.line()
    check(first["id"] == 1 and "frame" in first and second["id"] == 2 and "hex" in second,
          "two requests in one packet: %r %r" % (first, second))
    # A line split across packets runs once it is whole.
    c.send('{"cmd":"pi')
    time.sleep(0.2)
    c.send('ng","id":3}\n')
    check(c.line()["id"] == 3, "a line split across packets")
    # An over-long line runs on its first 8191 characters; the next line is whole again.
    c.send('{"cmd":"ping","id":4,"pad":"' + "x" * 20000 + '"}\n{"cmd":"ping","id":5}\n')
    check(c.line()["id"] == 4 and c.line()["id"] == 5, "an over-long line and the line after it")
    # A cmd of 64 characters or more is cut to 63 and so matches nothing.
    check(err(c.ask({"cmd": "ping" + " " * 70}), "unknown command (try help)"), "a cut command name")
    # Blank lines are ignored; malformed JSON is read as text, never trusted.
    c.send("   \r\n\n")
    check(err(c.ask('{"cmd":"ping"'), "unknown command (try help)") is False, "an unclosed object still names ping")
    check(err(c.ask("{cmd:ping}"), "unknown command (try help)"), "keys without quotes name no command")
    check(err(c.ask('{"cmd":'), "unknown command (try help)"), "a cut line")
    check(err(c.ask("\t\t"), "unknown command (try help)"), "a line of tabs")
    check(err(c.ask(b"\xff\xfe{}".decode("latin-1")), "unknown command (try help)"), "bytes that are no text")


def test_commands(c, folder):
    names = [row["name"] for row in c.ask({"cmd": "help", "id": 1})["commands"]]
    check(names == ["ping", "state", "key", "pad", "action", "disk", "menu", "hle", "screenshot", "read_ram",
                    "ring_dump", "save_state", "load_state", "video", "window_size", "mod_stats", "quit", "help"],
          "help lists the commands in order: %r" % names)
    state = c.ask({"cmd": "state", "id": 2})
    check(state["fds"] is False and state["side"] == -1 and state["sides"] == 0 and state["picture"] == [256, 240]
          and state["disk_binding"] == "D / LB" and state["toast"]["visible"] is False and state["pads"] == [],
          "state of a cartridge program: %r" % state)
    stats = c.ask({"cmd": "mod_stats"})
    check(stats["hook_sites"] == 0 and stats["armed"] is False and stats["native"] > 0,
          "mod_stats: %r" % stats)
    ram = c.ask({"cmd": "read_ram", "addr": 0, "len": 4096})["hex"]
    check(len(ram) == 8192 and ram == ram.upper(), "read_ram of 4096 bytes")
    check(len(c.ask({"cmd": "read_ram", "addr": "0xFFFF"})["hex"]) == 2, "read_ram of the last byte")
    for mode, name in [("16x9", "16:9"), ("16-9", "16:9"), ("16_9", "16:9"), ("21:9", "21:9"), ("FIT", "fit"),
                       ("4x3", "stock"), ("0", "stock")]:
        reply = c.ask({"cmd": "video", "mode": mode})
        check(reply.get("mode") == name, "video %s: %r" % (mode, reply))
    check(c.ask({"cmd": "video"})["mode"] == "stock", "video without a mode reports the current one")
    check(c.ask({"cmd": "window_size", "w": 640, "h": 480})["ok"], "window_size")
    wait_frames(c, 2)
    check(c.ask({"cmd": "video"})["drawable"] == [640, 480], "the window's new drawable")
    # Holds: the action and the key of the screenshot shortcut each take one
    # shot in the program's folder; a key held for one frame presses nothing.
    check(c.ask({"cmd": "action", "name": "screenshot"})["ok"], "action screenshot")
    wait_frames(c, 4)
    check(os.path.exists(os.path.join(folder, "cyc_shot_0000.png")), "the held action took a shot")
    check(c.ask({"cmd": "key", "name": "F12", "frames": 1})["ok"], "key with one frame")
    wait_frames(c, 4)
    check(not os.path.exists(os.path.join(folder, "cyc_shot_0001.png")), "a one-frame key presses nothing")
    check(c.ask({"cmd": "key", "name": "F12"})["ok"], "key F12")
    wait_frames(c, 4)
    check(os.path.exists(os.path.join(folder, "cyc_shot_0001.png")), "the held key took a shot")
    check(c.ask({"cmd": "action", "name": "save_state", "frames": 0})["ok"], "action takes save_state")
    # The first pad attaches the virtual controller, listed in state from then on.
    check(c.ask({"cmd": "pad", "buttons": "a+start", "frames": 600})["ok"], "pad a+start")
    wait_frames(c, 2)
    pads = c.ask({"cmd": "state"})["pads"]
    check(len(pads) == 1 and pads[0]["buttons"] == (1 << 0 | 1 << 6), "the virtual controller's buttons: %r" % pads)
    check(c.ask({"cmd": "menu"})["ok"] is False, "menu")


def test_files(c, folder):
    shot = os.path.join(folder, "shot.png")
    reply = c.ask({"cmd": "screenshot", "path": shot, "id": 5})
    check(reply == {"id": 5, "ok": True, "path": shot, "size": [256, 240]} and png_size(shot) == (256, 240),
          "screenshot of the picture: %r" % reply)
    # The JSON escapes of a path are decoded.
    escaped = json.dumps(os.path.join(folder, "sh\u00f6t.png")).replace("/", "\\/")
    reply = c.ask('{"cmd":"screenshot","path":%s}' % escaped)
    check(reply.get("ok") and os.path.exists(os.path.join(folder, "sh\u00f6t.png")), "an escaped path: %r" % reply)
    # Two "ui" shots before a present: the first is told, the second answered.
    c.send('{"cmd":"screenshot","layer":"ui","path":"%s","id":6}\n'
           '{"cmd":"screenshot","layer":"ui","path":"%s","id":-8}\n' % (os.path.join(folder, "ui1.png"),
                                                                       os.path.join(folder, "ui2.png")))
    first, second = c.line(), c.line()
    check(first["id"] == 6 and err(first, "screenshot: replaced by a later ui request"), "replaced: %r" % first)
    check(second["id"] == -8 and second["ok"] and second["size"] == [640, 480], "ui shot: %r" % second)
    check(png_size(os.path.join(folder, "ui2.png")) == (640, 480), "the ui shot's file")
    ring = os.path.join(folder, "ring.txt")
    check(c.ask({"cmd": "ring_dump", "path": ring, "first": 0, "last": -5})["ok"] and os.path.getsize(ring) > 0,
          "ring_dump")
    state = os.path.join(folder, "s.state")
    saved = c.ask({"cmd": "save_state", "path": state})
    check(saved["ok"] and os.path.getsize(state) > 0, "save_state: %r" % saved)
    wait_frames(c, 5)
    loaded = c.ask({"cmd": "load_state", "path": state})
    check(loaded.get("frame") == saved["frame"], "load_state moves the frame back: %r %r" % (saved, loaded))
    bad = c.ask({"cmd": "load_state", "path": ring})
    check(bad["ok"] is False and bad["err"], "load_state of a text file: %r" % bad)
    # Paths that cannot be written: an error and no file, whole or partial.
    missing = os.path.join(folder, "no", "such")
    for request in [{"cmd": "screenshot", "path": missing + ".png"},
                    {"cmd": "screenshot", "layer": "ui", "path": missing + ".png"},
                    {"cmd": "ring_dump", "path": missing + ".txt"},
                    {"cmd": "ring_dump", "path": folder}]:
        reply = c.ask(request)
        check(reply["ok"] is False, "%s: %r" % (json.dumps(request), reply))
    check(err(c.ask({"cmd": "screenshot", "path": missing}), "cannot write the file"), "a picture nowhere")
    reply = c.ask({"cmd": "save_state", "path": missing})
    check(reply["ok"] is False and reply["err"], "save_state nowhere: %r" % reply)
    check(not os.path.exists(os.path.join(folder, "no")) and leftovers(folder) == [], "no partial files")
    os.chmod(state, 0o444)
    reply = c.ask({"cmd": "save_state", "path": state})
    check(reply["ok"] is False and os.path.getsize(state) > 0 and leftovers(folder) == [],
          "a read-only state file stays: %r" % reply)


def test_clients(runner, folder):
    """Clients that vanish, come back, or never read; one at a time."""
    c = runner.client()
    # A client that closes at once after asking for a lot: the replies hit a
    # reset connection, which costs no signal.
    # A small receive buffer keeps the server waiting to send when the
    # client resets the connection.
    greedy = socket.socket()
    greedy.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    greedy.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    c.close()
    greedy.connect(("127.0.0.1", runner.port))
    greedy.sendall(b'{"cmd":"read_ram","len":4096}\n' * 200)
    time.sleep(0.2)
    greedy.close()
    c = runner.client()
    check(frame(c) > 0 and runner.process.poll() is None, "a client that vanished mid-reply")
    check("dropped" not in runner.stderr(), "a vanished client is closed, not waited for")
    # The window's own pace on this machine, as it is loaded now: a
    # sanitizer build or a busy machine runs below the console's rate.
    first = frame(c)
    time.sleep(2)
    pace = (frame(c) - first) / 2.0
    c.close()
    # A client that never reads: it is dropped after a bounded wait and the
    # next one is served; the window keeps its pace throughout.
    stuck = socket.socket()
    stuck.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    stuck.connect(("127.0.0.1", runner.port))

    def flood():
        try:
            stuck.sendall(b'{"cmd":"read_ram","len":4096}\n' * 5000)
        except OSError:
            pass

    writer = threading.Thread(target=flood)
    writer.start()
    started = time.time()
    nxt = runner.client()  # waits in the backlog until the stuck one is dropped
    first = frame(nxt)
    waited = time.time() - started
    time.sleep(2)
    rate = (frame(nxt) - first) / 2.0
    writer.join(WAIT)
    stuck.close()
    check("[cyc tcp] the client stopped reading; dropped" in runner.stderr(), "the stuck client was dropped")
    check(waited < 5, "the next client waited %.1f s" % waited)
    check(rate > 0.75 * pace, "the window ran at %.1f frames a second after the stuck client, %.1f before"
          % (rate, pace))
    nxt.close()
    print("stuck client: next one served after %.2f s; %.1f frames a second after, %.1f before"
          % (waited, rate, pace))


def test_disk_program(runner_bin, bios, folder):
    image = os.path.join(folder, "disk.fds")
    with open(image, "wb") as f:
        f.write(b"FDS\x1a\x01" + bytes(11) + bytes(65500))
    # The test BIOS with the sidecar that names its CRC-32.
    data = open(bios, "rb").read()
    bios = os.path.join(folder, "fds_bios.rom")
    with open(bios, "wb") as f:
        f.write(data)
    with open(os.path.join(folder, "fds_bios.toml"), "w") as f:
        f.write('crc32 = "0x%08X"\n' % zlib.crc32(data))
    with open(os.path.join(folder, "config.ini"), "w") as f:
        f.write("[FDS]\nBios = %s\n" % bios)
    # The disk save stays in the test's folder.
    r = Runner(runner_bin, image, folder, ["--save-file", os.path.join(folder, "disk.fdssave")], env_port=True)
    c = r.client()
    state = c.ask({"cmd": "state"})
    check(state["fds"] is True and state["sides"] == 1 and state["side"] == 0 and state["hle"] == "HLE OFF"
          and state["disk_save"] == "NO SAVE YET", "state of a disk program: %r" % state)
    # The first press peeks; the eject empties the drive, so a second is refused.
    reply = c.ask({"cmd": "disk"})
    check(reply.get("ok") is True, "disk press: %r" % reply)
    reply = c.ask({"cmd": "disk", "do": "eject"})
    check(reply.get("ok") is True, "disk eject: %r" % reply)
    wait_frames(c, 1)
    check(c.ask({"cmd": "state"})["side"] == -1, "the drive is empty after the eject")
    reply = c.ask({"cmd": "hle", "axis": "fast-load", "value": "on"})
    check(reply.get("hle") == "HLE FAST", "hle fast-load on: %r" % reply)
    reply = c.ask({"cmd": "hle", "axis": "auto-swap", "value": "on"})
    check(reply.get("hle") == "HLE FAST (NO SWAP)", "auto-swap refused for a one-side disk: %r" % reply)
    check("AutoSwap = on" in open(os.path.join(folder, "config.ini")).read(), "the settings keep the HLE axes")
    for request, text in [({"cmd": "disk", "do": "eject"}, "disk: refused (see the drive state)"),
                          ({"cmd": "disk", "do": "choose"}, "disk: refused (see the drive state)"),
                          ({"cmd": "disk", "do": "insert", "side": -2}, "disk: refused (see the drive state)"),
                          ({"cmd": "disk", "do": "flip"}, "disk: do is press, choose, eject or insert")]:
        reply = c.ask(request)
        check(err(reply, text), "%s: %r" % (json.dumps(request), reply))
    c.close()
    check(r.finish() == 0, "the disk program's run ends with 0")


def test_port_out_of_range(runner_bin, image, folder):
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    done = subprocess.run([runner_bin, image, "--hidden", "--config", os.path.join(folder, "config.ini"), "--tcp",
                           "70000", "--exit-after", "3"], env=env, capture_output=True, text=True, timeout=WAIT)
    check(done.returncode == 0 and "[cyc tcp] cannot listen on port 70000\n" in done.stderr,
          "a port out of range: %d %r" % (done.returncode, done.stderr))


def main(runner_bin, image, bios):
    top = tempfile.mkdtemp(prefix="cyc_tcp_")
    folders = {}
    for name in ("main", "disk", "range"):
        folders[name] = os.path.join(top, name)
        os.mkdir(folders[name])
    r = Runner(runner_bin, image, folders["main"])
    try:
        c = r.client()
        test_ids_and_framing(c)
        test_errors(c)
        test_commands(c, folders["main"])
        test_files(c, folders["main"])
        c.close()
        test_clients(r, folders["main"])
        code = r.finish()
        check(code == 0, "quit ends the run with exit code 0, not %r" % code)
    finally:
        if r.process.poll() is None:
            r.process.kill()
    test_disk_program(runner_bin, bios, folders["disk"])
    test_port_out_of_range(runner_bin, image, folders["range"])
    if FAILURES:
        print(r.stderr())
        sys.exit("%d checks failed (files in %s)" % (len(FAILURES), top))
    shutil.rmtree(top)
    print("all checks passed")


if __name__ == "__main__":
    main(*sys.argv[1:4])
