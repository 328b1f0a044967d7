# Assembles the project's own 6502 programs with ca65/ld65 at build time.
find_program(CA65 ca65 REQUIRED)
find_program(LD65 ld65 REQUIRED)

# cyc_add_6502_program(<name> SOURCE <file.s> CONFIG <file.cfg>)
# produces ${CMAKE_BINARY_DIR}/programs/<name>.nes and a target <name>_nes.
function(cyc_add_6502_program name)
  cmake_parse_arguments(P "" "SOURCE;CONFIG" "" ${ARGN})
  set(out_dir ${CMAKE_BINARY_DIR}/programs)
  set(obj ${out_dir}/${name}.o)
  set(image ${out_dir}/${name}.nes)
  get_filename_component(src_dir ${P_SOURCE} DIRECTORY)
  add_custom_command(
    OUTPUT ${image}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
    COMMAND ${CA65} -I ${src_dir} -o ${obj} ${P_SOURCE}
    COMMAND ${LD65} -C ${P_CONFIG} -o ${image} ${obj}
    DEPENDS ${P_SOURCE} ${P_CONFIG}
    IMPLICIT_DEPENDS ASM ${P_SOURCE}
    COMMENT "Assembling ${name}.nes"
    VERBATIM)
  add_custom_target(${name}_nes ALL DEPENDS ${image})
  set(${name}_IMAGE ${image} PARENT_SCOPE)
endfunction()
