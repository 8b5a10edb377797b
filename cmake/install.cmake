# Packaging: the library's version and SONAME, and what `cmake --install`
# puts under the prefix: the library, tessra.h, the tessra command, the
# pkg-config file tessra.pc and the CMake package (find_package(tessra)
# gives tessra::tessra). On Windows: tessra.dll and tessra.exe in bin/, the
# import library and the module-definition file in lib/.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

target_include_directories(tessra INTERFACE
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
if(NOT WIN32)
  set_target_properties(tessra PROPERTIES
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR})
endif()

install(TARGETS tessra EXPORT tessra-targets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES include/tessra.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(WIN32)
  install(FILES ${TESSRA_DEF} DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()

# tessra.pc finds its prefix from its own place, so the package can be
# installed under any prefix (cmake --install --prefix ...) and moved.
set(TESSRA_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
string(REGEX REPLACE "[^/]+" ".." TESSRA_PC_TO_PREFIX "${TESSRA_PC_DIR}")
configure_file(cmake/tessra.pc.in ${CMAKE_BINARY_DIR}/tessra.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/tessra.pc DESTINATION ${TESSRA_PC_DIR})

set(TESSRA_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tessra)
install(EXPORT tessra-targets NAMESPACE tessra:: FILE tessra-targets.cmake
  DESTINATION ${TESSRA_CMAKE_DIR})
configure_package_config_file(cmake/tessra-config.cmake.in
  ${CMAKE_BINARY_DIR}/tessra-config.cmake INSTALL_DESTINATION ${TESSRA_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/tessra-config-version.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/tessra-config.cmake ${CMAKE_BINARY_DIR}/tessra-config-version.cmake
  DESTINATION ${TESSRA_CMAKE_DIR})
