# Native code for a cartridge image: collect the instruction starts that ran
# on the interpreter, translate the image's pages into units, and link them
# with the runner. Everything generated goes to ${CMAKE_BINARY_DIR}/native/<name>.
#
# cyc_collect_starts(<name> IMAGE <file> FRAMES <n> [CAPTURE] [INPUT <script>] [ARGS <runner options>...])
#   Runs cyc_runner headless with --miss-log at build time; sets
#   <name>_STARTS to the log it writes. CAPTURE also writes a capture log
#   of the RAM code that ran (--capture-log) and sets <name>_CAPTURE to it.
#
# cyc_image_project(<name> IMAGE <file>)
#   Writes a project that compiles every PRG page (up to 31) of the image for
#   every CPU window, for images whose code may run anywhere; sets
#   <name>_PROJECT to it. Units that get no starts cost nothing.
#
# cyc_translate_image(<name> IMAGE <file> PROJECT <file> [STARTS <file>...]
#                     [CAPTURE <file>] [ALL_STARTS] [IGNORE_OUTSIDE] [ONE_FILE])
#   Translates the units the project declares (read here, at configure time,
#   to know the generated files) into an object library <name>_native that
#   holds the units and the program descriptor, with CAPTURE also the RAM
#   views made from a capture log. ONE_FILE puts every unit that has starts
#   into one source: for projects of every page at every window, where most
#   units are empty.
#
# cyc_add_native_runner(<name> IMAGE <file> PROJECT <file> [STARTS <file>...]
#                       [COLLECT_FRAMES <n> [CAPTURE_VIEWS] [INPUT <script>] [ARGS ...]]
#                       [ALL_STARTS] [IGNORE_OUTSIDE] [ONE_FILE] [MAIN <source>])
#   A runner executable native/<name>/<name> whose descriptor names the
#   image: the two steps above, then cyc_runner's entry (or the program's
#   own MAIN) linked with the generated code. CAPTURE_VIEWS compiles RAM
#   views from the capture log of the collecting run.
#
# cyc_add_native_check(IMAGE <file> FRAMES <n> [ARGS <runner options>...])
#   The runner above for any image, its starts collected from a run of <n>
#   frames (with native/tests/<image name>.input as the input script when
#   there is one), and a CTest test, labelled native, that runs
#   scripts/native-check on it.

# The [[unit]] tables of a project file as generated file names.
function(_cyc_project_unit_files project out)
  file(STRINGS ${project} lines)
  set(files)
  set(in_unit FALSE)
  set(page "")
  set(window "")
  list(APPEND lines "[[end]]")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line MATCHES "^\\[\\[")
      if(in_unit AND NOT page STREQUAL "" AND NOT window STREQUAL "")
        math(EXPR w "(${window} - 0x8000) >> 12")
        list(APPEND files native_p${page}_w${w}.cpp)
      endif()
      string(COMPARE EQUAL "${line}" "[[unit]]" in_unit)
      set(page "")
      set(window "")
    elseif(in_unit AND line MATCHES "^page[ \t]*=[ \t]*([0-9]+)")
      set(page ${CMAKE_MATCH_1})
    elseif(in_unit AND line MATCHES "^window[ \t]*=[ \t]*(0x[0-9A-Fa-f]+|[0-9]+)")
      set(window ${CMAKE_MATCH_1})
    endif()
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# The target name scripts/native-check uses for an image: native_ and the
# file name without its extension, other characters than letters and digits
# made '_'.
function(cyc_native_check_name image out)
  get_filename_component(base ${image} NAME_WE)
  string(REGEX REPLACE "[^A-Za-z0-9]" "_" base "${base}")
  set(${out} native_${base} PARENT_SCOPE)
endfunction()

function(cyc_image_project name)
  cmake_parse_arguments(P "" "IMAGE" "" ${ARGN})
  file(READ ${P_IMAGE} header LIMIT 16 HEX)
  string(SUBSTRING "${header}" 8 2 prg_low)
  string(SUBSTRING "${header}" 14 2 flags7)
  string(SUBSTRING "${header}" 18 2 byte9)
  math(EXPR banks "0x${prg_low}")
  math(EXPR format "0x${flags7} & 0x0C")
  if(format EQUAL 8)  # NES 2.0
    math(EXPR banks "${banks} + (0x${byte9} & 0x0F) * 256")
  endif()
  # The loader rounds PRG up to a power of two; pages above 31 never run natively.
  set(pages 1)
  math(EXPR wanted "${banks} * 4")
  while(pages LESS wanted AND pages LESS 32)
    math(EXPR pages "${pages} * 2")
  endwhile()
  get_filename_component(title ${P_IMAGE} NAME)
  set(text "# Every page of ${title} at every window.\ntitle = \"${title}\"\nshort_id = \"${name}\"\n")
  math(EXPR last_page "${pages} - 1")
  foreach(page RANGE ${last_page})
    foreach(window 8 9 A B C D E F)
      string(APPEND text "\n[[unit]]\npage = ${page}\nwindow = 0x${window}000\n")
    endforeach()
  endforeach()
  set(project ${CMAKE_BINARY_DIR}/native/${name}/project.toml)
  file(CONFIGURE OUTPUT ${project} CONTENT "${text}" @ONLY)
  set(${name}_PROJECT ${project} PARENT_SCOPE)
endfunction()

function(cyc_collect_starts name)
  cmake_parse_arguments(C "CAPTURE" "IMAGE;FRAMES;INPUT" "ARGS" ${ARGN})
  set(dir ${CMAKE_BINARY_DIR}/native/${name})
  set(log ${dir}/starts.txt)
  set(logs ${log})
  set(run_args)
  if(C_INPUT)
    set(run_args --input ${C_INPUT})
  endif()
  if(C_CAPTURE)
    set(capture ${dir}/capture.txt)
    list(APPEND logs ${capture})
    list(APPEND run_args --capture-log ${capture})
    set(${name}_CAPTURE ${capture} PARENT_SCOPE)
  endif()
  # The logs merge with existing files, so each collection starts afresh.
  add_custom_command(
    OUTPUT ${logs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${logs}
    COMMAND $<TARGET_FILE:cyc_runner> ${C_IMAGE} --frames ${C_FRAMES} --miss-log ${log} ${run_args} ${C_ARGS}
            > ${dir}/collect.log
    DEPENDS cyc_runner ${C_IMAGE} ${C_INPUT}
    COMMENT "Collecting the instruction starts of ${name}"
    VERBATIM)
  set(${name}_STARTS ${log} PARENT_SCOPE)
endfunction()

function(cyc_translate_image name)
  cmake_parse_arguments(T "ALL_STARTS;IGNORE_OUTSIDE;ONE_FILE" "IMAGE;PROJECT;CAPTURE" "STARTS" ${ARGN})
  set(dir ${CMAKE_BINARY_DIR}/native/${name})
  if(T_ONE_FILE)
    set(unit_files units.cpp)
  else()
    _cyc_project_unit_files(${T_PROJECT} unit_files)
  endif()
  if(T_CAPTURE)
    list(APPEND unit_files views.cpp)
  endif()
  set(sources ${dir}/descriptor.cpp)
  foreach(f IN LISTS unit_files)
    list(APPEND sources ${dir}/${f})
  endforeach()
  set(options)
  foreach(s IN LISTS T_STARTS)
    list(APPEND options --starts ${s})
  endforeach()
  if(T_ALL_STARTS)
    list(APPEND options --all-starts)
  endif()
  if(T_IGNORE_OUTSIDE)
    list(APPEND options --ignore-outside)
  endif()
  if(T_ONE_FILE)
    list(APPEND options --one-file)
  endif()
  if(T_CAPTURE)
    list(APPEND options --capture ${T_CAPTURE})
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${T_PROJECT})
  add_custom_command(
    OUTPUT ${sources} ${dir}/stats.md
    COMMAND $<TARGET_FILE:cyc_translate> --image ${T_IMAGE} --project ${T_PROJECT} ${options} --out ${dir}
    DEPENDS cyc_translate ${T_IMAGE} ${T_PROJECT} ${T_STARTS} ${T_CAPTURE}
    COMMENT "Translating ${name}"
    VERBATIM)
  add_library(${name}_native OBJECT ${sources})
  target_link_libraries(${name}_native PUBLIC cyc)
  # Each quarter handler is a large function that one link-time optimisation
  # process holds whole: a program with units links in four such processes.
  if(CMAKE_INTERPROCEDURAL_OPTIMIZATION)
    target_link_options(${name}_native INTERFACE -flto=4)
  endif()
endfunction()

function(cyc_add_native_runner name)
  cmake_parse_arguments(N "ALL_STARTS;IGNORE_OUTSIDE;ONE_FILE;CAPTURE_VIEWS" "IMAGE;PROJECT;COLLECT_FRAMES;INPUT;MAIN"
                        "STARTS;ARGS" ${ARGN})
  if(NOT N_MAIN)
    set(N_MAIN ${CMAKE_SOURCE_DIR}/runner/cyc_runner.cpp)
  endif()
  set(starts ${N_STARTS})
  set(flags)
  if(N_COLLECT_FRAMES)
    set(capture)
    if(N_CAPTURE_VIEWS)
      set(capture CAPTURE)
    endif()
    cyc_collect_starts(${name} IMAGE ${N_IMAGE} FRAMES ${N_COLLECT_FRAMES} ${capture} INPUT "${N_INPUT}"
                       ARGS ${N_ARGS})
    list(APPEND starts ${${name}_STARTS})
    if(N_CAPTURE_VIEWS)
      list(APPEND flags CAPTURE ${${name}_CAPTURE})
    endif()
  endif()
  foreach(flag ALL_STARTS IGNORE_OUTSIDE ONE_FILE)
    if(N_${flag})
      list(APPEND flags ${flag})
    endif()
  endforeach()
  cyc_translate_image(${name} IMAGE ${N_IMAGE} PROJECT ${N_PROJECT} STARTS ${starts} ${flags})
  add_executable(${name} ${N_MAIN})
  target_link_libraries(${name} PRIVATE ${name}_native cyc cyc_host)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/native/${name})
endfunction()

function(cyc_add_native_check)
  cmake_parse_arguments(C "" "IMAGE;FRAMES" "ARGS" ${ARGN})
  cyc_native_check_name(${C_IMAGE} name)
  get_filename_component(base ${C_IMAGE} NAME_WE)
  set(input ${CMAKE_SOURCE_DIR}/native/tests/${base}.input)
  if(NOT EXISTS ${input})
    set(input "")
  endif()
  cyc_image_project(${name} IMAGE ${C_IMAGE})
  cyc_add_native_runner(${name} IMAGE ${C_IMAGE} PROJECT ${${name}_PROJECT} COLLECT_FRAMES ${C_FRAMES}
                        INPUT "${input}" ARGS ${C_ARGS} IGNORE_OUTSIDE ONE_FILE)
  add_test(NAME ${name} COMMAND ${CMAKE_SOURCE_DIR}/scripts/native-check --no-build ${C_IMAGE} ${C_FRAMES}
                                -- ${C_ARGS})
  set_tests_properties(${name} PROPERTIES LABELS native ENVIRONMENT CYC_BUILD=${CMAKE_BINARY_DIR})
endfunction()
