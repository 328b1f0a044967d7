# The public test ROMs live beside the project, never inside it: in
# ../shared/testroms from the project root (one level further up for a
# checkout in a work-tree folder). Tests skip when the folder is absent.
set(CYC_TESTROMS_DIR "" CACHE PATH "Folder of public test ROMs (tests skip when absent)")
if(NOT CYC_TESTROMS_DIR)
  foreach(candidate "${CMAKE_SOURCE_DIR}/../shared/testroms" "${CMAKE_SOURCE_DIR}/../../shared/testroms")
    get_filename_component(candidate "${candidate}" ABSOLUTE)
    if(IS_DIRECTORY "${candidate}")
      set(CYC_TESTROMS_DIR "${candidate}" CACHE PATH "Folder of public test ROMs (tests skip when absent)" FORCE)
      break()
    endif()
  endforeach()
endif()
