# SPDX-License-Identifier: Apache-2.0
# Renders the manual page with every groff warning enabled, then lints it
# with mandoc at its most talkative level. Both report on stderr or stdout
# and may still exit 0, so any diagnostic text counts as a failure, not
# only the exit status.
if(NOT GROFF)
  message(FATAL_ERROR "groff not found: install Debian's groff-base")
endif()
if(NOT MANDOC)
  message(FATAL_ERROR "mandoc not found: install Debian's mandoc")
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

# No word broken at a line end with a hyphen (U+2010 in UTF-8 output), at
# a narrow and at the usual terminal width.
foreach(width IN ITEMS 60 80)
  execute_process(
    COMMAND ${GROFF} -man -Tutf8 -rLL=${width}n ${PAGE}
    RESULT_VARIABLE status
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
  string(REGEX MATCHALL "[^\n]*‐\n" broken "${out}")
  if(NOT status EQUAL 0 OR broken)
    message(FATAL_ERROR "groff -man -Tutf8 -rLL=${width}n ${PAGE}: status ${status}, "
                        "hyphenated at a line end:\n${broken}${err}")
  endif()
  message(STATUS "${width} columns: no word hyphenated at a line end")
endforeach()

# -Tlint reports STYLE and everything above it; -W all adds nothing more
# today but keeps the test strict should mandoc learn new levels.
execute_process(
  COMMAND ${MANDOC} -man -Tlint -W all ${PAGE}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT err STREQUAL "" OR NOT out STREQUAL "")
  message(FATAL_ERROR "mandoc -man -Tlint -W all ${PAGE}: status ${status}\n${out}${err}")
endif()
message(STATUS "mandoc -Tlint: clean")

# The sections in the order that man-pages(7) gives, none missing.
file(STRINGS ${PAGE} headings REGEX "^\\.SH ")
string(REPLACE ".SH " "" headings "${headings}")
set(expected NAME SYNOPSIS DESCRIPTION "EXIT STATUS" ENVIRONMENT FILES NOTES BUGS EXAMPLES "SEE ALSO")
if(NOT headings STREQUAL expected)
  message(FATAL_ERROR "sections of ${PAGE}:\n  ${headings}\nexpected:\n  ${expected}")
endif()
message(STATUS "sections in order: ${headings}")
