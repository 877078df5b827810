# SPDX-License-Identifier: MIT
# Read by CPack once for each package it makes. The .deb alone gets the
# lintian override (the install component "deb", which a plain
# `cmake --install` leaves out): it is installed from the same build tree after
# everything else.
if(CPACK_GENERATOR STREQUAL "DEB")
  list(GET CPACK_INSTALL_CMAKE_PROJECTS 0 dostools_build_dir)
  list(APPEND CPACK_INSTALL_CMAKE_PROJECTS "${dostools_build_dir}" dostools deb /)
endif()
