# scripts/native-check on public test images: each gets a native runner made
# from the starts of its own run, and a test that its hash lines match the
# interpreter's. IMAGE|FRAMES|RUNNER-OPTIONS rows; images under the test-ROM
# folder, then those scripts/native-check added to the build.
set(native_check_images
  "nestest/nestest.nes|600"
  "instr_test-v5/rom_singles/01-basics.nes|600"
  "instr_test-v5/rom_singles/02-implied.nes|600"
  "instr_test-v5/rom_singles/03-immediate.nes|600"
  "instr_test-v5/rom_singles/04-zero_page.nes|600"
  "instr_test-v5/rom_singles/05-zp_xy.nes|600"
  "instr_test-v5/rom_singles/06-absolute.nes|600"
  "instr_test-v5/rom_singles/07-abs_xy.nes|600"
  "instr_test-v5/rom_singles/08-ind_x.nes|600"
  "instr_test-v5/rom_singles/09-ind_y.nes|600"
  "instr_test-v5/rom_singles/10-branches.nes|600"
  "instr_test-v5/rom_singles/11-stack.nes|600"
  "instr_test-v5/rom_singles/12-jmp_jsr.nes|600"
  "instr_test-v5/rom_singles/13-rts.nes|600"
  "instr_test-v5/rom_singles/14-rti.nes|600"
  "instr_test-v5/rom_singles/15-brk.nes|600"
  "instr_test-v5/rom_singles/16-special.nes|600"
  "instr_timing/rom_singles/1-instr_timing.nes|1500"
  "instr_timing/rom_singles/2-branch_timing.nes|600"
  "cpu_interrupts_v2/rom_singles/1-cli_latency.nes|600"
  "cpu_interrupts_v2/rom_singles/2-nmi_and_brk.nes|600"
  "cpu_interrupts_v2/rom_singles/3-nmi_and_irq.nes|600"
  "cpu_interrupts_v2/rom_singles/4-irq_and_dma.nes|600"
  "cpu_interrupts_v2/rom_singles/5-branch_delays_irq.nes|600"
  "mmc3_test_2/rom_singles/1-clocking.nes|600"
  "mmc3_test_2/rom_singles/2-details.nes|600"
  "mmc3_test_2/rom_singles/3-A12_clocking.nes|600"
  "mmc3_test_2/rom_singles/4-scanline_timing.nes|600"
  "mmc3_test_2/rom_singles/5-MMC3.nes|600"
  "AccuracyCoin/AccuracyCoin.nes|5000|--acccoin")
set(CYC_NATIVE_IMAGES "" CACHE STRING
    "Images scripts/native-check builds native runners for: IMAGE|FRAMES|RUNNER-OPTIONS entries")

# Collecting the starts runs the images at build time, too slow in a
# sanitizer build, which runs only the unit tests.
set(native_check_rows)
if(CYC_TESTROMS_DIR AND NOT CYC_SANITIZE)
  foreach(row IN LISTS native_check_images)
    list(APPEND native_check_rows "${CYC_TESTROMS_DIR}/${row}")
  endforeach()
endif()
list(APPEND native_check_rows ${CYC_NATIVE_IMAGES})
foreach(row IN LISTS native_check_rows)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 image)
  list(GET fields 1 frames)
  list(LENGTH fields count)
  set(args)
  if(count GREATER 2)
    list(GET fields 2 options)
    separate_arguments(args UNIX_COMMAND "${options}")
  endif()
  cyc_native_check_name(${image} check)
  if(EXISTS ${image} AND NOT TARGET ${check})
    cyc_add_native_check(IMAGE ${image} FRAMES ${frames} ARGS ${args})
    cyc_add_native_lockstep(${check} ${image} "native;rom")
  endif()
endforeach()

# AccuracyCoin's whole suite through its native runner at every CPU/PPU
# alignment (the check above runs alignment 0 against the interpreter).
set(acccoin_image ${CYC_TESTROMS_DIR}/AccuracyCoin/AccuracyCoin.nes)
if(TARGET native_AccuracyCoin)
  foreach(align 0 1 2 3)
    add_test(NAME native_AccuracyCoin_align${align}
             COMMAND native_AccuracyCoin ${acccoin_image} --headless --acccoin --align ${align})
    set_tests_properties(native_AccuracyCoin_align${align} PROPERTIES LABELS "native;rom"
                         PASS_REGULAR_EXPRESSION "AccuracyCoin: 141/141 passed, 0 failed")
  endforeach()
endif()

# The project's own programs the same way: their starts from their own run
# (not every byte, as for the fixture's lockstep test) and any STARTS lists,
# their units those their project declares, and their hash lines against the
# interpreter's.
function(cyc_add_program_check image project frames)
  cmake_parse_arguments(C "" "" "STARTS" ${ARGN})
  cyc_native_check_name(${image} check)
  cyc_add_native_runner(${check} IMAGE ${image} COLLECT_FRAMES ${frames} PROJECT ${project} STARTS ${C_STARTS})
  add_test(NAME ${check} COMMAND ${CMAKE_SOURCE_DIR}/scripts/native-check --no-build ${image} ${frames})
  set_tests_properties(${check} PROPERTIES LABELS "unit;native" ENVIRONMENT CYC_BUILD=${CMAKE_BINARY_DIR})
endfunction()

cyc_add_program_check(${native_fx_IMAGE} ${CMAKE_SOURCE_DIR}/native/tests/native_fixture.toml 600)
cyc_add_program_check(${nina001_banks_IMAGE} ${CMAKE_SOURCE_DIR}/native/tests/nina001_banks.toml 10)
# Status poll loops of every shape, whose turns native code counts through
# the interpreter's routine: past the twenty frames of the latch's decay.
cyc_add_program_check(${poll_loops_IMAGE} ${CMAKE_SOURCE_DIR}/native/tests/poll_loops.toml 40)
# The look-alike of Ombrelant's cartridge with the game's own project: the
# starts of its run, and the seeds its run must not reach.
cyc_add_program_check(${ombrel_fx_IMAGE} ${CMAKE_SOURCE_DIR}/native/ombrelant/game.toml 30
                      STARTS ${CMAKE_SOURCE_DIR}/native/tests/ombrel_fx_seed.txt)

# The RAM-code program: its routine in RAM becomes views made from the
# capture log of an 80-frame run. The check runs further, past frame 90,
# where the routine takes a form no view was made from.
cyc_native_check_name(${ram_code_IMAGE} ram_code_check)
cyc_add_native_runner(${ram_code_check} IMAGE ${ram_code_IMAGE} PROJECT ${CMAKE_SOURCE_DIR}/native/tests/ram_code.toml
                      COLLECT_FRAMES 80 CAPTURE_VIEWS)
add_test(NAME ${ram_code_check} COMMAND ${CMAKE_SOURCE_DIR}/scripts/native-check --no-build ${ram_code_IMAGE} 120)
set_tests_properties(${ram_code_check} PROPERTIES LABELS "unit;native" ENVIRONMENT CYC_BUILD=${CMAKE_BINARY_DIR})
add_executable(ram_code_views_test ${CMAKE_CURRENT_SOURCE_DIR}/ram_code_views.cpp)
target_link_libraries(ram_code_views_test PRIVATE ${ram_code_check}_native cyc_test_support GTest::gtest_main)
add_dependencies(ram_code_views_test ram_code_nes)
gtest_discover_tests(ram_code_views_test DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "unit;native")
