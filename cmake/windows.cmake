# The Windows build (cmake/mingw-i686.cmake, cmake/mingw-x86_64.cmake),
# included by CMakeLists.txt once the system libraries are defined. Besides
# quorvel-error (error/) it builds the unit tests on the fakes and the Win32
# backend's own tests; docs/windows.md says how they are run.

# The client's resource script: the logo as data resource 1004 of type 256,
# drawn from its SVG as on Linux.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(QUORVEL_RESOURCE_DIR ${CMAKE_BINARY_DIR}/generated/resources)
add_custom_command(OUTPUT ${QUORVEL_RESOURCE_DIR}/logo.png
  COMMAND ${RSVG_CONVERT} --width=256 --height=256 --format=png
          --output=${QUORVEL_RESOURCE_DIR}/logo.png ${PROJECT_SOURCE_DIR}/resources/logo.svg
  DEPENDS resources/logo.svg VERBATIM)
add_library(quorvel_client_resources OBJECT resources/quorvel-client.rc ${QUORVEL_RESOURCE_DIR}/logo.png)
target_include_directories(quorvel_client_resources PRIVATE ${QUORVEL_RESOURCE_DIR} ${PROJECT_SOURCE_DIR})

if(NOT (BUILD_TESTING AND QUORVEL_BUILD_TESTS))
  return()
endif()

# Tests run under Wine through a wrapper that keeps Wine's files in the build.
if(QUORVEL_WINE)
  set(QUORVEL_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
  configure_file(cmake/wine-run.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
endif()

# GoogleTest from the sources Debian's libgtest-dev ships, built for Windows.
set(QUORVEL_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources (libgtest-dev)")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
add_subdirectory(${QUORVEL_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

add_subdirectory(tests/windows)
