#!/usr/bin/env python3
"""CPU share of one core while the window plays the demo program at real
speed under Xvfb (sound to SDL's dummy device), against the emulation
itself: the CPU time per frame of an unpaced headless run that makes the
same sound (--wav-out), at the console's frame rate. The window is measured
with SDL's default renderer (OpenGL, which Xvfb rasterises on the CPU with
llvmpipe) and with its software renderer drawing straight to the X server,
as a player's program without a GPU would, at the default scale 3 and at
scale 1 (what the scaling itself costs). CPU time is the process's user and
system time, every thread included. Runs alternate, and each figure is the
median of its runs.

usage: bench/window_cpu.py [BUILD_DIR] [FRAMES] [RUNS]"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "tools"))
from xvfb import start_xvfb  # noqa: E402

BUILD = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(ROOT, "build")
FRAMES = int(sys.argv[2]) if len(sys.argv) > 2 else 1200
RUNS = int(sys.argv[3]) if len(sys.argv) > 3 else 3
RUNNER = os.path.join(BUILD, "runner", "cyc_runner")
DEMO = os.path.join(BUILD, "programs", "ppu_scene.nes")
NTSC_FPS = 60.0988
SOFTWARE = {"SDL_RENDER_DRIVER": "software", "SDL_FRAMEBUFFER_ACCELERATION": "0"}


def cpu_and_wall(args, env, cwd):
    start = time.perf_counter()
    child = subprocess.Popen([RUNNER, DEMO] + args, env=env, cwd=cwd, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    if status != 0:
        sys.exit(f"cyc_runner {' '.join(args)} failed ({status})")
    return usage.ru_utime + usage.ru_stime, wall


def main():
    server, display = start_xvfb("1280x1024x24")
    if not display:
        sys.exit("Xvfb did not start")
    work = tempfile.mkdtemp(prefix="cyc_window_cpu_")
    env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy")
    env.pop("SDL_VIDEODRIVER", None)
    # Every window run names its scale: the settings file keeps the last one.
    window = ["--exit-after", str(FRAMES), "--config", os.path.join(work, "config.ini"), "--scale"]
    software = dict(env, **SOFTWARE)
    kinds = {
        "emulation with sound": (["--headless", "--frames", str(FRAMES), "--wav-out", os.path.join(work, "x.wav")],
                                 env),
        "window, default renderer": (window + ["3"], env),
        "window, software renderer": (window + ["3"], software),
        "window, software renderer, scale 1": (window + ["1"], software),
    }
    shares = {name: [] for name in kinds}
    try:
        for _ in range(RUNS):
            for name, (args, run_env) in kinds.items():
                cpu, wall = cpu_and_wall(args, run_env, work)
                # Unpaced, the emulation's share is its CPU time per frame at the frame rate.
                shares[name].append(cpu * NTSC_FPS / FRAMES if name == "emulation with sound" else cpu / wall)
    finally:
        server.terminate()
        server.wait()
        shutil.rmtree(work, ignore_errors=True)
    emulation = statistics.median(shares["emulation with sound"])
    for name, values in shares.items():
        share = statistics.median(values)
        beyond = "" if name == "emulation with sound" else f", {100 * (share - emulation):.1f}% beyond the emulation"
        print(f"{name}: {100 * share:.1f}% of a core{beyond}")


main()
