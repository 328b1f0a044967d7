#!/bin/sh
# Records the hash trails (hash_trail) of a set of programs at all four
# alignments into a folder, six runs at a time:
#   bench/exactness.sh BUILD_DIR OUT_DIR
# Run it before and after a change and compare: diff -r BEFORE AFTER.
# Runs of the public test ROMs are left out when ../shared/testroms (or
# $CYC_TESTROMS) is absent.
set -eu
build=$(cd "$1" && pwd)
out=$2
mkdir -p "$out"
roms=${CYC_TESTROMS:-$(cd "$(dirname "$0")/.." && pwd)/../shared/testroms}
[ -d "$roms" ] || roms=$(cd "$(dirname "$0")/.." && pwd)/../../shared/testroms

cases() {
    for a in 0 1 2 3; do
        echo "scene_$a $build/programs/ppu_scene.nes 600 $a"
        echo "scene_traced_$a $build/programs/ppu_scene.nes 600 $a trace audio"
        echo "scene_full_$a $build/programs/ppu_scene.nes 300 $a full"
        echo "square_$a $build/programs/apu_square.nes 300 $a audio"
        echo "apu_mix_$a $build/programs/apu_mix.nes 300 $a audio"
        echo "mmc5_split_$a $build/programs/mmc5_split.nes 300 $a"
        echo "vrc6_tones_$a $build/programs/vrc6_tones.nes 200 $a audio"
        echo "mmc3_scene_$a $build/programs/mmc3_scene.nes 600 $a"
        echo "mmc3_scene_traced_$a $build/programs/mmc3_scene.nes 300 $a trace audio"
        echo "mmc3_scene_full_$a $build/programs/mmc3_scene.nes 300 $a full"
        echo "mmc1_scene_$a $build/programs/mmc1_scene.nes 600 $a"
        echo "mmc1_scene_traced_$a $build/programs/mmc1_scene.nes 300 $a trace audio"
        echo "rambo_scene_$a $build/programs/rambo_scene.nes 600 $a"
        echo "tc0690_scene_$a $build/programs/tc0690_scene.nes 600 $a"
        echo "txsrom_scene_$a $build/programs/txsrom_scene.nes 600 $a"
    done
    [ -d "$roms" ] || return 0
    for a in 0 1 2 3; do
        extra=""
        [ $((a & 1)) = 1 ] && extra="trace audio"
        echo "accuracycoin_$a $roms/AccuracyCoin/AccuracyCoin.nes 1500 $a start${extra:+ $extra}"
        for f in "$roms"/ppu_vbl_nmi/rom_singles/*.nes "$roms"/apu_test/rom_singles/*.nes \
                 "$roms"/cpu_interrupts_v2/rom_singles/*.nes "$roms"/dmc_dma_during_read4/*.nes \
                 "$roms"/oam_read/oam_read.nes "$roms"/ppu_open_bus/ppu_open_bus.nes \
                 "$roms"/cpu_dummy_reads/cpu_dummy_reads.nes \
                 "$roms"/instr_test-v5/rom_singles/01-basics.nes \
                 "$roms"/instr_test-v5/all_instrs.nes "$roms"/instr_test-v5/official_only.nes \
                 "$roms"/instr_timing/rom_singles/2-branch_timing.nes \
                 "$roms"/mmc3_test_2/rom_singles/*.nes; do
            echo "$(basename "$f" .nes)_$a $f 600 $a${extra:+ $extra}"
        done
    done
}

# A program this build did not make (a board not merged yet) is left out.
cases | while read -r name image rest; do [ -f "$image" ] && echo "$name $image $rest"; done | xargs -P 6 -L 1 sh -c 'name=$0; "'"$build"'/bench/hash_trail" "$@" > "'"$out"'/$name.txt"'
echo "$(ls "$out" | wc -l) trails in $out"
