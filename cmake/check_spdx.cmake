# SPDX-License-Identifier: MIT
# Fails when a source file of the project lacks its SPDX licence tag near
# the top. Called by the spdx_tags test with SOURCE_DIR set.
# The top of the tree one level deep (it holds the build tree), the source
# folders all the way down.
file(GLOB sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/CMakeLists.txt" "${SOURCE_DIR}/man/*.in"
     "${SOURCE_DIR}/completions/*" "${SOURCE_DIR}/packaging/windows/*"
     "${SOURCE_DIR}/.ci/run")
foreach(dir bench cmake common examples fuzz modsplit srcfilter tests)
  set(patterns)
  foreach(ext cc h cpp sh py cmake txt)
    list(APPEND patterns "${SOURCE_DIR}/${dir}/*.${ext}")
  endforeach()
  file(GLOB_RECURSE found RELATIVE "${SOURCE_DIR}" ${patterns})
  list(APPEND sources ${found})
endforeach()
set(missing)
foreach(source ${sources})
  if(source MATCHES "^fuzz/(seeds|regressions)/" OR source MATCHES "\\.txt$" AND NOT source MATCHES "CMakeLists\\.txt$")
    continue()
  endif()
  file(READ "${SOURCE_DIR}/${source}" head LIMIT 400)
  string(FIND "${head}" "SPDX-License-Identifier: MIT" at)
  if(at EQUAL -1)
    list(APPEND missing ${source})
  endif()
endforeach()
if(missing)
  list(JOIN missing "\n  " missing)
  message(FATAL_ERROR "no SPDX-License-Identifier in:\n  ${missing}")
endif()
