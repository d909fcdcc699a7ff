# Renders the manual page with every groff warning enabled. groff reports
# warnings on stderr and still exits 0, so any diagnostic text counts as a
# failure, not only the exit status.
if(NOT GROFF)
  message(FATAL_ERROR "groff not found: install Debian's groff-base")
endif()

foreach(device IN ITEMS "" "-Tutf8")
  execute_process(
    COMMAND ${GROFF} -man -ww -z ${device} ${PAGE}
    RESULT_VARIABLE status
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT err STREQUAL "" OR NOT out STREQUAL "")
    message(FATAL_ERROR
      "groff -man -ww -z ${device} ${PAGE}: status ${status}\n${out}${err}")
  endif()
  message(STATUS "groff -man -ww -z ${device}: clean")
endforeach()
