# SPDX-License-Identifier: MIT
# Fails on any complaint about a manual page: mandoc -Tlint (style notes
# included) where mandoc is installed, groff's warnings otherwise.
if(MANDOC)
  execute_process(COMMAND "${MANDOC}" -Tlint -W style "${PAGE}"
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  set(tool "mandoc -Tlint")
else()
  find_program(GROFF groff)
  if(NOT GROFF)
    message(FATAL_ERROR "neither mandoc nor groff found: install Debian's mandoc package")
  endif()
  execute_process(COMMAND "${GROFF}" -man -ww -z "${PAGE}"
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  set(tool "groff -ww -z")
endif()
if(NOT status EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
  message(FATAL_ERROR "${tool} on ${PAGE}:\n${out}${err}")
endif()
