#!/usr/bin/env python3
"""Frames per second of cyc_runner run headless with no outputs, interpreter
only: AccuracyCoin left on its menu, and the project's demo program. Each
figure is the best of three runs, less the start-up time of a run of no
frames.

usage: bench/runner_fps.py [BUILD_DIR] [FRAMES]"""
import os
import subprocess
import sys
import time

from testroms import testroms

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build")
FRAMES = int(sys.argv[2]) if len(sys.argv) > 2 else 3000
RUNNER = os.path.join(BUILD, "runner", "cyc_runner")
NTSC_FPS = 60.0988


def best_seconds(image, frames):
    best = None
    for _ in range(3):
        start = time.perf_counter()
        subprocess.run([RUNNER, image, "--headless", "--interp-only", "--frames", str(frames)],
                       stdout=subprocess.DEVNULL, check=True)
        took = time.perf_counter() - start
        best = took if best is None else min(best, took)
    return best


def measure(name, image):
    if not os.path.isfile(image):
        print(f"{name}: {image} not found, skipped")
        return
    seconds = best_seconds(image, FRAMES) - best_seconds(image, 0)
    fps = FRAMES / seconds
    print(f"{name}: {FRAMES} frames in {seconds:.3f} s, {fps:.0f} frames/s ({fps / NTSC_FPS:.2f}x real time)")


measure("AccuracyCoin menu", os.path.join(testroms(), "AccuracyCoin", "AccuracyCoin.nes"))
measure("demo program", os.path.join(BUILD, "programs", "ppu_scene.nes"))
