# SPDX-License-Identifier: MIT
# Runs modsplit and srcfilter on the files in examples/ in a scratch folder and
# shows what they wrote. Called by the run-example target.
# Runs a program in the scratch folder and stops when it fails.
function(run_in_scratch name)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${SCRATCH}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${name} failed with status ${status}")
  endif()
endfunction()

file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
foreach(name mathlib.bun crel.bat arel.bat sample.c)
  file(COPY "${EXAMPLES}/${name}" DESTINATION "${SCRATCH}")
endforeach()

message("== modsplit -o mathlib.lib mathlib.bun   (in ${SCRATCH})")
run_in_scratch(modsplit "${MODSPLIT}" -o mathlib.lib mathlib.bun)
file(READ "${SCRATCH}/$exec.bat" script)
string(REPLACE "\r" "" script "${script}")
message("== $exec.bat\n${script}")
file(GLOB modules RELATIVE "${SCRATCH}" "${SCRATCH}/*.c" "${SCRATCH}/*.asm")
list(REMOVE_ITEM modules sample.c)
message("== module files")
foreach(module ${modules})
  file(SIZE "${SCRATCH}/${module}" size)
  message("   ${module}  (${size} bytes)")
endforeach()

message("\n== srcfilter < sample.c > sample.out.c")
run_in_scratch(srcfilter "${SRCFILTER}" INPUT_FILE "${SCRATCH}/sample.c"
               OUTPUT_FILE "${SCRATCH}/sample.out.c")
# A terminal would show the Shift_JIS characters in its own charset, as
# other characters: each byte of one is shown by its value instead
# (<95><5C>\: the pair, and the backslash doubled after it).
file(READ "${SCRATCH}/sample.out.c" hex HEX)
string(LENGTH "${hex}" length)
set(filtered "")
set(pair_next FALSE)
set(at 0)
while(at LESS length)
  string(SUBSTRING "${hex}" ${at} 2 byte)
  math(EXPR at "${at} + 2")
  math(EXPR code "0x${byte}")
  string(TOUPPER "${byte}" byte)
  if(pair_next OR code GREATER_EQUAL 128)
    string(APPEND filtered "<${byte}>")
    # A lead byte's pair follows it.
    if(NOT pair_next AND ((code GREATER_EQUAL 129 AND code LESS_EQUAL 159) OR (code GREATER_EQUAL 224 AND code LESS_EQUAL 252)))
      set(pair_next TRUE)
    else()
      set(pair_next FALSE)
    endif()
  elseif(NOT code EQUAL 13)
    string(ASCII ${code} character)
    string(APPEND filtered "${character}")
  endif()
endwhile()
message("${filtered}")
