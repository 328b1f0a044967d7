#!/usr/bin/env python3
"""The machine's speed on a fixed set of images, one board kind each row
(NROM, UxROM, MMC1, MMC3 and its relatives: public test ROMs and the
project's own programs), with and without audio output, on the interpreter
and, where the build has the image's native runner, in native code.

Timing mode (the default): every configuration is run once per round and the
rounds are interleaved, so that what else the machine runs spreads over all
of them alike; each figure is the median over the rounds of the run's CPU
time less that of a run of no frames. Prints frames per second, the native
code's speed over the interpreter's and what audio output costs.

Callgrind mode (--callgrind): instructions per emulated CPU cycle of each
configuration, counted by valgrind's callgrind as the difference between a
run of FRAMES frames and one of FRAMES / 4 (start-up left out). The counts
do not depend on the machine's load.

Before and after (--vs DIR): the same configurations of a second build (a
build of the code before a change) run in the same rounds, interleaved with
this build's, and a third table gives this build's figures over its.

usage: bench/speed_bench.py [--build DIR] [--vs DIR] [--frames N] [--rounds N]
                            [--only WORD] [--callgrind] [--jobs N]
Native runners come from the test build (-DCYC_TESTS=ON); one for another
image is made with scripts/native-check IMAGE (the test ROM all_instrs and the
project's scene programs have none in the test build: run it for them).
"""
import argparse
import concurrent.futures
import os
import re
import resource
import statistics
import subprocess
import sys
import tempfile

from testroms import testroms

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CYCLES_PER_FRAME = 341 * 262 / 3 - 1 / 6  # NTSC, the short line in every other frame


def images(build):
    roms, programs = testroms(), os.path.join(build, "programs")
    # name, board, image, native runner (under build/native), input script
    return [
        ("AccuracyCoin menu", "NROM", os.path.join(roms, "AccuracyCoin", "AccuracyCoin.nes"),
         "native_AccuracyCoin", None),
        ("nestest", "NROM", os.path.join(roms, "nestest", "nestest.nes"), "native_nestest",
         os.path.join(ROOT, "native", "tests", "nestest.input")),
        ("ppu_scene", "NROM", os.path.join(programs, "ppu_scene.nes"), "native_ppu_scene", None),
        ("ombrel_fx", "UxROM", os.path.join(programs, "ombrel_fx.nes"), "native_ombrel_fx", None),
        ("all_instrs", "MMC1", os.path.join(roms, "instr_test-v5", "all_instrs.nes"), "native_all_instrs", None),
        ("mmc1_scene", "MMC1", os.path.join(programs, "mmc1_scene.nes"), "native_mmc1_scene", None),
        ("4-scanline_timing", "MMC3", os.path.join(roms, "mmc3_test_2", "rom_singles", "4-scanline_timing.nes"),
         "native_4_scanline_timing", None),
        ("mmc3_scene", "MMC3", os.path.join(programs, "mmc3_scene.nes"), "native_mmc3_scene", None),
        ("rambo_scene", "RAMBO-1", os.path.join(programs, "rambo_scene.nes"), None, None),
        ("tc0690_scene", "TC0690", os.path.join(programs, "tc0690_scene.nes"), None, None),
        ("txsrom_scene", "TxSROM", os.path.join(programs, "txsrom_scene.nes"), None, None),
    ]


class Config:
    def __init__(self, build, row, native, audio):
        self.name, self.board, self.image, runner, self.input = row
        self.native, self.audio, self.build = native, audio, build
        native_runner = os.path.join(build, "native", runner or "-", runner or "-")
        # The interpreter's figure comes from the same program as the
        # native one where there is one, run with --interp-only.
        self.runner = native_runner if os.access(native_runner, os.X_OK) else os.path.join(
            build, "runner", "cyc_runner")
        self.usable = os.path.isfile(self.image) and (not native or self.runner == native_runner)

    def key(self):
        return (self.build, self.name, self.native, self.audio)

    def command(self, frames, wav):
        cmd = [self.runner, self.image, "--headless", "--frames", str(frames)]
        if not self.native:
            cmd.append("--interp-only")
        if self.audio:
            cmd += ["--wav-out", wav]
        if self.input and os.path.isfile(self.input):
            cmd += ["--input", self.input]
        return cmd


def cpu_seconds(cmd):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def timing(configs, frames, rounds):
    runs, starts = {}, {}
    with tempfile.TemporaryDirectory() as scratch:
        wav = os.path.join(scratch, "out.wav")
        for r in range(rounds):
            for c in configs:
                starts.setdefault(c.key(), []).append(cpu_seconds(c.command(0, wav)))
                runs.setdefault(c.key(), []).append(cpu_seconds(c.command(frames, wav)))
            print(f"round {r + 1} of {rounds} done", file=sys.stderr)
    fps = {}
    for c in configs:
        seconds = statistics.median(runs[c.key()]) - statistics.median(starts[c.key()])
        fps[c.key()] = frames / seconds if seconds > 0 else float("inf")
    return fps


def instructions(cmd):
    with tempfile.TemporaryDirectory() as scratch:
        out = os.path.join(scratch, "callgrind.out")
        wav = os.path.join(scratch, "out.wav")
        cmd = [a if a != "WAV" else wav for a in cmd]
        subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}"] + cmd,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        with open(out) as f:
            for line in f:
                m = re.match(r"(summary|totals):\s*(\d+)", line)
                if m:
                    return int(m.group(2))
    raise RuntimeError("no totals in callgrind's output")


def callgrind(configs, frames, jobs):
    short = max(1, frames // 4)
    jobs_list = [(c, n) for c in configs for n in (short, frames)]
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        counts = list(pool.map(lambda job: instructions(job[0].command(job[1], "WAV")), jobs_list))
    per_cycle = {}
    for i, c in enumerate(configs):
        per_cycle[c.key()] = (counts[2 * i + 1] - counts[2 * i]) / ((frames - short) * CYCLES_PER_FRAME)
    return per_cycle


def report(configs, values, unit, higher_is_better, title="", ratios=True):
    if title:
        print(title)
    rows = {}
    for c in configs:
        rows.setdefault((c.name, c.board), {})[(c.native, c.audio)] = values[c.key()]
    print(f"{'image':<20} {'board':<6} {'interp':>9} {'+audio':>9} {'native':>9} {'+audio':>9}"
          f" {'native/interp':>14} {'audio cost':>11}   ({unit})")
    for (name, board), v in rows.items():
        def cell(k):
            return f"{v[k]:9.1f}" if k in v else f"{'-':>9}"
        # Speed-up of native code and cost of audio, with audio on (what a
        # player gets), each as a factor where > 1 means faster / dearer.
        ratio, cost = "-", "-"
        if ratios and (True, True) in v:
            ratio = f"{v[(True, True)] / v[(False, True)] if higher_is_better else v[(False, True)] / v[(True, True)]:.2f}x"
        if ratios and (False, True) in v:
            cost = f"{v[(False, False)] / v[(False, True)] if higher_is_better else v[(False, True)] / v[(False, False)]:.2f}x"
        print(f"{name:<20} {board:<6} {cell((False, False))} {cell((False, True))} {cell((True, False))}"
              f" {cell((True, True))} {ratio:>14} {cost:>11}")


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--build", default=os.path.join(ROOT, "build"))
    p.add_argument("--vs", default="", help="a second build (before a change), run interleaved")
    p.add_argument("--frames", type=int, default=None, help="frames a run (3000; callgrind 240)")
    p.add_argument("--rounds", type=int, default=5)
    p.add_argument("--only", default="", help="only the images whose name or board holds this word")
    p.add_argument("--callgrind", action="store_true")
    p.add_argument("--jobs", type=int, default=8, help="callgrind runs at a time")
    a = p.parse_args()
    builds = [os.path.abspath(a.build)] + ([os.path.abspath(a.vs)] if a.vs else [])
    configs = {b: [] for b in builds}
    # The images are this build's (its programs), whichever build runs them.
    for row in images(builds[0]):
        if a.only and a.only.lower() not in (row[0] + " " + row[1]).lower():
            continue
        for native in (False, True):
            for audio in (False, True):
                pair = [Config(b, row, native, audio) for b in builds]
                if all(c.usable for c in pair):
                    for c in pair:
                        configs[c.build].append(c)
                elif not native and not audio:
                    print(f"{row[0]}: {row[2]} (or a runner for it) not found, skipped", file=sys.stderr)
    # Interleaved: each round runs every configuration of both builds in turn.
    interleaved = [c for pair in zip(*configs.values()) for c in pair]
    if a.callgrind:
        values = callgrind(interleaved, a.frames or 240, a.jobs)
        unit, higher = "instructions per CPU cycle", False
    else:
        values = timing(interleaved, a.frames or 3000, a.rounds)
        unit, higher = "frames per second", True
    for b in builds:
        report(configs[b], values, unit, higher, b if a.vs else "")
    if a.vs:
        after, before = builds
        ratios = {}
        for c in configs[after]:
            old = values[(before,) + c.key()[1:]]
            ratios[c.key()] = (values[c.key()] / old if higher else old / values[c.key()]) if old else float("inf")
        report(configs[after], ratios, "this build over " + before + ", > 1: faster", True, "speed-up", False)


if __name__ == "__main__":
    main()
