# The public test ROMs live beside the project, never inside it.
get_filename_component(CYC_TESTROMS_DIR "${CMAKE_SOURCE_DIR}/../shared/testroms" ABSOLUTE)
set(CYC_TESTROMS_DIR "${CYC_TESTROMS_DIR}" CACHE PATH "Folder of public test ROMs (tests skip when absent)")
