# Native code made from test images, checked against the interpreter.

# A lockstep test of every compiled start of <name>'s units (see native_lockstep.cpp).
function(cyc_add_native_lockstep name image labels)
  add_executable(${name}_lockstep ${CMAKE_CURRENT_SOURCE_DIR}/native_lockstep.cpp)
  target_link_libraries(${name}_lockstep PRIVATE ${name}_native cyc GTest::gtest_main)
  target_compile_definitions(${name}_lockstep PRIVATE CYC_LOCKSTEP_IMAGE="${image}")
  add_test(NAME ${name}_lockstep COMMAND ${name}_lockstep)
  set_tests_properties(${name}_lockstep PROPERTIES LABELS "${labels}")
endfunction()

# The project's own fixture, every byte of its code pages a start. (A short
# program name: test support joins it into a path, and GCC's link-time
# optimiser misreads the longer strings that makes.)
cyc_add_6502_program(native_fx SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/asm/native_fixture.s
                     CONFIG ${CMAKE_CURRENT_SOURCE_DIR}/asm/native_uxrom.cfg)
cyc_translate_image(native_fixture IMAGE ${native_fx_IMAGE}
                    PROJECT ${CMAKE_SOURCE_DIR}/native/tests/native_fixture.toml ALL_STARTS)
cyc_add_native_lockstep(native_fixture ${native_fx_IMAGE} "unit;native")
# Every byte of four pages: fewer random states keep the sanitizer build quick.
target_compile_definitions(native_fixture_lockstep PRIVATE CYC_LOCKSTEP_SEEDS=2)
# Units made from one image never run on another: the runner that carries
# them refuses every other image.
add_executable(native_fixture_runner ${CMAKE_SOURCE_DIR}/runner/cyc_runner.cpp)
target_link_libraries(native_fixture_runner PRIVATE native_fixture_native cyc)
add_test(NAME native_fixture_runner_refuses_other_images
         COMMAND native_fixture_runner ${cpu_selfcheck_IMAGE} --frames 1)
set_tests_properties(native_fixture_runner_refuses_other_images PROPERTIES
  LABELS "unit;native" PASS_REGULAR_EXPRESSION "Cartridge metadata differs from the compiled program")
add_executable(native_fixture_test ${CMAKE_CURRENT_SOURCE_DIR}/native_fixture.cpp)
target_link_libraries(native_fixture_test PRIVATE native_fixture_native cyc_test_support GTest::gtest_main)
add_dependencies(native_fixture_test native_fx_nes)
gtest_discover_tests(native_fixture_test DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "unit;native")

set(nestest_image ${CYC_TESTROMS_DIR}/nestest/nestest.nes)
if(CYC_TESTROMS_DIR AND EXISTS ${nestest_image})
  cyc_translate_image(nestest_every_start IMAGE ${nestest_image}
                      PROJECT ${CMAKE_SOURCE_DIR}/native/tests/nestest.toml ALL_STARTS)
  cyc_add_native_lockstep(nestest_every_start ${nestest_image} "native;rom")
endif()

# The translator's own tests run in the unit suite.
target_link_libraries(cyc_tests PRIVATE cyc_translator)
add_test(NAME translator_cli COMMAND ${CMAKE_COMMAND} -DTRANSLATE=$<TARGET_FILE:cyc_translate>
         -DIMAGE=${native_fx_IMAGE} -DPROJECT=${CMAKE_SOURCE_DIR}/native/tests/native_fixture.toml
         -DWORK=${CMAKE_CURRENT_BINARY_DIR}/translator_cli -P ${CMAKE_CURRENT_SOURCE_DIR}/translator_cli_test.cmake)
set_tests_properties(translator_cli PROPERTIES LABELS unit)

# scripts/native-check on test images, and on the fixture.
include(native_checks.cmake)
