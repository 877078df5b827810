# SPDX-License-Identifier: MIT
# DOSTOOLS_RUNNABLE_BUILDS: the builds of the vector kernels that the programs
# have and that the machine running the tests runs, the fastest last, by the
# names that DOSTOOLS_SIMD takes. The tests that run real input through the
# programs are registered once more for each build but the fastest (which
# they take anyway), with DOSTOOLS_SIMD forcing it. Included by each test
# directory that needs the lists; the probe's answer is cached.

set(DOSTOOLS_RUNNABLE_BUILDS portable)
if(DOSTOOLS_SIMD)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$" AND NOT MSVC)
    list(APPEND DOSTOOLS_RUNNABLE_BUILDS sse2)
    # The AVX2 build only where the processor that runs the tests has AVX2:
    # asked of this machine in a native build, left out in a cross build.
    if(DOSTOOLS_AVX2 AND NOT CMAKE_CROSSCOMPILING)
      set(probe ${PROJECT_BINARY_DIR}/CMakeFiles/avx2_probe.cc)
      file(WRITE ${probe} "int main() { return __builtin_cpu_supports(\"avx2\") ? 0 : 1; }\n")
      try_run(avx2_probe_runs avx2_probe_builds ${PROJECT_BINARY_DIR}/CMakeFiles/avx2_probe ${probe})
      if(avx2_probe_builds AND avx2_probe_runs EQUAL 0)
        list(APPEND DOSTOOLS_RUNNABLE_BUILDS avx2)
      endif()
    endif()
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    list(APPEND DOSTOOLS_RUNNABLE_BUILDS neon)
  endif()
endif()
set(DOSTOOLS_FORCED_BUILDS ${DOSTOOLS_RUNNABLE_BUILDS})
list(POP_BACK DOSTOOLS_FORCED_BUILDS)
get_property(shown GLOBAL PROPERTY dostools_builds_shown)
if(NOT shown)
  message(STATUS "Builds of the vector kernels that the tests run: ${DOSTOOLS_RUNNABLE_BUILDS}")
  set_property(GLOBAL PROPERTY dostools_builds_shown ON)
endif()
