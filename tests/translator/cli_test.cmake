# cyc_translate on bad input: a clear message and a non-zero exit, and no
# output written. Run with -DTRANSLATE=<cyc_translate> -DIMAGE=<an image>
# -DPROJECT=<its project> -DWORK=<scratch folder>.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/bad.toml "title = \"t\"\nshort_id = \"t\"\n[[unit]]\npage = 0\n")
file(WRITE ${WORK}/starts.txt "4k:00:C123 3\n")
file(WRITE ${WORK}/bad_starts.txt "4k:00:8000 3\nnonsense\n")
file(WRITE ${WORK}/bad_capture.txt "# a capture log\ninsn 0900 EA 1\n")

# Each case: the arguments, then the text the message must hold.
set(cases
  "--image ${WORK}/missing.nes --project ${PROJECT}|cannot read the image"
  "--image ${PROJECT} --project ${PROJECT}|is no cartridge image the runner can load"
  "--image ${IMAGE} --project ${WORK}/missing.toml|cannot read the project"
  "--image ${IMAGE} --project ${WORK}/bad.toml|bad.toml:3: missing key 'window' in \\[\\[unit\\]\\]"
  "--image ${IMAGE} --project ${PROJECT} --starts ${WORK}/bad_starts.txt|bad_starts.txt:2: expected 4k:PAGE:ADDRESS"
  "--image ${IMAGE} --project ${PROJECT} --starts ${WORK}/starts.txt|lies in no unit"
  "--image ${IMAGE} --project ${PROJECT} --capture ${WORK}/bad_capture.txt|bad_capture.txt: line 2: address 0900 is no RAM"
  "--image ${IMAGE} --project ${PROJECT} --capture ${WORK}/missing.txt|cannot read the capture log"
  "--image ${IMAGE} --project|usage: cyc_translate")
foreach(c IN LISTS cases)
  string(FIND "${c}" "|" bar)
  string(SUBSTRING "${c}" 0 ${bar} arguments)
  math(EXPR bar "${bar} + 1")
  string(SUBSTRING "${c}" ${bar} -1 want)
  separate_arguments(parts UNIX_COMMAND "${arguments}")
  execute_process(COMMAND ${TRANSLATE} ${parts} --out ${WORK}/out
                  RESULT_VARIABLE code ERROR_VARIABLE err OUTPUT_QUIET)
  if(code EQUAL 0 OR NOT err MATCHES "${want}")
    message(FATAL_ERROR "cyc_translate ${parts}: exit ${code}, message: ${err}(wanted: ${want})")
  endif()
endforeach()
if(EXISTS ${WORK}/out)
  message(FATAL_ERROR "cyc_translate wrote output for bad input")
endif()

# The same input twice gives the same files.
foreach(run a b)
  execute_process(COMMAND ${TRANSLATE} --image ${IMAGE} --project ${PROJECT} --all-starts --out ${WORK}/${run}
                  RESULT_VARIABLE code OUTPUT_QUIET)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "cyc_translate failed on good input")
  endif()
endforeach()
file(GLOB files RELATIVE ${WORK}/a ${WORK}/a/*)
foreach(f IN LISTS files)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/a/${f} ${WORK}/b/${f} RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "two translations differ in ${f}")
  endif()
endforeach()
