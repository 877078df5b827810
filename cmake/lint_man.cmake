# Fails when mandoc reports anything about a manual page (style notes included).
if(NOT MANDOC)
  message(FATAL_ERROR "mandoc not found: install Debian's mandoc package")
endif()
execute_process(COMMAND "${MANDOC}" -Tlint -W style "${PAGE}"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
  message(FATAL_ERROR "mandoc -Tlint on ${PAGE}:\n${out}${err}")
endif()
