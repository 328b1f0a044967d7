"""An X server of one's own for a test or a benchmark: Xvfb on the first free
display, which it names itself (-displayfd)."""
import os
import select
import subprocess
import time


def read_line(fd, seconds):
    """The display number Xvfb writes, whole: it may come in pieces, and the
    server stops when the pipe closes before its newline."""
    text, deadline = b"", time.time() + seconds
    while not text.endswith(b"\n") and time.time() < deadline:
        ready, _, _ = select.select([fd], [], [], max(0.0, deadline - time.time()))
        piece = os.read(fd, 32) if ready else b""
        if not piece:
            break
        text += piece
    return text.decode().strip()


def start_xvfb(screen, seconds=30):
    """The server and its display (":N"); the display is empty when it did
    not start in time (the server is then stopped)."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen, "-nolisten", "tcp"],
                              pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = read_line(read_end, seconds)
    os.close(read_end)
    if not number:
        server.kill()
        server.wait()
        return server, ""
    return server, ":" + number
