# Assembles the project's own 6502 programs with ca65/ld65 at build time.
find_program(CA65 ca65 REQUIRED)
find_program(LD65 ld65 REQUIRED)

# cyc_add_6502_program(<name> SOURCE <file.s> CONFIG <file.cfg> [EXTENSION <ext>] [ALL])
# produces ${CMAKE_BINARY_DIR}/programs/<name>.nes (or .<ext>) and a target <name>_nes,
# part of the default build with ALL (or in a build with the tests), and
# sets <name>_IMAGE in the caller's scope and the cache.
function(cyc_add_6502_program name)
  cmake_parse_arguments(P "ALL" "SOURCE;CONFIG;EXTENSION" "" ${ARGN})
  if(NOT P_EXTENSION)
    set(P_EXTENSION nes)
  endif()
  set(out_dir ${CMAKE_BINARY_DIR}/programs)
  set(obj ${out_dir}/${name}.o)
  set(image ${out_dir}/${name}.${P_EXTENSION})
  get_filename_component(src_dir ${P_SOURCE} DIRECTORY)
  add_custom_command(
    OUTPUT ${image}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
    COMMAND ${CA65} -I ${src_dir} -o ${obj} ${P_SOURCE}
    COMMAND ${LD65} -C ${P_CONFIG} -o ${image} ${obj}
    DEPENDS ${P_SOURCE} ${P_CONFIG}
    IMPLICIT_DEPENDS ASM ${P_SOURCE}
    COMMENT "Assembling ${name}.${P_EXTENSION}"
    VERBATIM)
  set(all)
  if(P_ALL OR CYC_TESTS)
    set(all ALL)
  endif()
  add_custom_target(${name}_nes ${all} DEPENDS ${image})
  set(${name}_IMAGE ${image} CACHE INTERNAL "")
endfunction()
