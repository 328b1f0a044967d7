# Native code for a cartridge image: collect the instruction starts that ran
# on the interpreter, translate the image's pages into units, and link them
# with the runner. Everything generated goes to ${CMAKE_BINARY_DIR}/native/<name>.
#
# cyc_collect_starts(<name> IMAGE <file> FRAMES <n> [INPUT <script>] [ARGS <runner options>...])
#   Runs cyc_runner headless with --miss-log at build time; sets
#   <name>_STARTS to the log it writes.
#
# cyc_translate_image(<name> IMAGE <file> PROJECT <file> [STARTS <file>...] [ALL_STARTS])
#   Translates the units the project declares (read here, at configure time,
#   to know the generated files) into an object library <name>_native that
#   holds the units and the program descriptor.
#
# cyc_add_native_runner(<name> IMAGE <file> PROJECT <file> [STARTS <file>...]
#                       [COLLECT_FRAMES <n> [INPUT <script>] [ARGS ...]] [ALL_STARTS])
#   A runner executable <name> whose descriptor names the image: the two
#   steps above, then cyc_runner's entry linked with the generated code.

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

function(cyc_collect_starts name)
  cmake_parse_arguments(C "" "IMAGE;FRAMES;INPUT" "ARGS" ${ARGN})
  set(dir ${CMAKE_BINARY_DIR}/native/${name})
  set(log ${dir}/starts.txt)
  set(input_args)
  if(C_INPUT)
    set(input_args --input ${C_INPUT})
  endif()
  # The log merges with an existing file, so each collection starts afresh.
  add_custom_command(
    OUTPUT ${log}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${log}
    COMMAND $<TARGET_FILE:cyc_runner> ${C_IMAGE} --frames ${C_FRAMES} --miss-log ${log} ${input_args} ${C_ARGS}
            > ${dir}/collect.log
    DEPENDS cyc_runner ${C_IMAGE} ${C_INPUT}
    COMMENT "Collecting the instruction starts of ${name}"
    VERBATIM)
  set(${name}_STARTS ${log} PARENT_SCOPE)
endfunction()

function(cyc_translate_image name)
  cmake_parse_arguments(T "ALL_STARTS" "IMAGE;PROJECT" "STARTS" ${ARGN})
  set(dir ${CMAKE_BINARY_DIR}/native/${name})
  _cyc_project_unit_files(${T_PROJECT} unit_files)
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
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${T_PROJECT})
  add_custom_command(
    OUTPUT ${sources} ${dir}/stats.md
    COMMAND $<TARGET_FILE:cyc_translate> --image ${T_IMAGE} --project ${T_PROJECT} ${options} --out ${dir}
    DEPENDS cyc_translate ${T_IMAGE} ${T_PROJECT} ${T_STARTS}
    COMMENT "Translating ${name}"
    VERBATIM)
  add_library(${name}_native OBJECT ${sources})
  target_link_libraries(${name}_native PUBLIC cyc)
endfunction()

function(cyc_add_native_runner name)
  cmake_parse_arguments(N "ALL_STARTS" "IMAGE;PROJECT;COLLECT_FRAMES;INPUT" "STARTS;ARGS" ${ARGN})
  set(starts ${N_STARTS})
  if(N_COLLECT_FRAMES)
    cyc_collect_starts(${name} IMAGE ${N_IMAGE} FRAMES ${N_COLLECT_FRAMES} INPUT "${N_INPUT}" ARGS ${N_ARGS})
    list(APPEND starts ${${name}_STARTS})
  endif()
  set(all)
  if(N_ALL_STARTS)
    set(all ALL_STARTS)
  endif()
  cyc_translate_image(${name} IMAGE ${N_IMAGE} PROJECT ${N_PROJECT} STARTS ${starts} ${all})
  add_executable(${name} ${CMAKE_SOURCE_DIR}/runner/cyc_runner.cpp)
  target_link_libraries(${name} PRIVATE ${name}_native cyc)
endfunction()
