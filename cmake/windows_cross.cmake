# The Windows builds, made from the Linux build when mingw-w64 and Wine are
# there (scripts/install-deps installs both): x86-64 with the unit tests on
# the fakes, run under Wine as windows.* tests of this build; i686, the
# architecture users run, for the system code and quorvel-error (Wine here
# runs 64-bit programs only). Each is a build of this tree of its own
# (cmake/mingw-*.cmake), under windows-x86_64/ and windows-i686/.
find_program(QUORVEL_MINGW64_CXX x86_64-w64-mingw32-g++-posix)
find_program(QUORVEL_MINGW32_CXX i686-w64-mingw32-g++-posix)
find_program(QUORVEL_WINE64 NAMES wine64 wine PATHS /usr/lib/wine)
set(QUORVEL_WINDOWS_DEFAULT OFF)
if(QUORVEL_MINGW64_CXX AND QUORVEL_MINGW32_CXX AND QUORVEL_WINE64 AND NOT QUORVEL_SANITIZE AND NOT QUORVEL_TSAN)
  set(QUORVEL_WINDOWS_DEFAULT ON)
endif()
option(QUORVEL_WINDOWS_BUILDS "Cross-build for Windows and run the unit tests under Wine" ${QUORVEL_WINDOWS_DEFAULT})
if(NOT QUORVEL_WINDOWS_BUILDS)
  return()
endif()

include(ExternalProject)
set(QUORVEL_CROSS_ARGS -G Ninja -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
    -DQUORVEL_FEEDBACK_CONTACT=${QUORVEL_FEEDBACK_CONTACT})
foreach(launcher CMAKE_C_COMPILER_LAUNCHER CMAKE_CXX_COMPILER_LAUNCHER)
  if(${launcher})
    list(APPEND QUORVEL_CROSS_ARGS -D${launcher}=${${launcher}})
  elseif(DEFINED ENV{${launcher}})
    list(APPEND QUORVEL_CROSS_ARGS -D${launcher}=$ENV{${launcher}})
  endif()
endforeach()

# Each is built again whenever this build is: its own ninja knows what changed.
ExternalProject_Add(quorvel_windows_x86_64
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${CMAKE_BINARY_DIR}/windows-x86_64
  CMAKE_ARGS ${QUORVEL_CROSS_ARGS} -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-x86_64.cmake
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target quorvel_unit_tests quorvel_platform_win32_tests window_texts quorvel-error
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  USES_TERMINAL_BUILD ON)
ExternalProject_Add(quorvel_windows_i686
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${CMAKE_BINARY_DIR}/windows-i686
  CMAKE_ARGS ${QUORVEL_CROSS_ARGS} -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-i686.cmake
             -DQUORVEL_BUILD_TESTS=OFF
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR>
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  USES_TERMINAL_BUILD ON)
# One after the other: the two cores are shared already.
add_dependencies(quorvel_windows_i686 quorvel_windows_x86_64)

# The x86-64 build's tests (tests/windows, run under Wine); CTest reads them
# from there, or says the build is missing.
set(QUORVEL_WINDOWS_TESTS_LIST "${CMAKE_BINARY_DIR}/windows-x86_64/tests/windows/CTestTestfile.cmake")
file(WRITE ${CMAKE_BINARY_DIR}/windows_tests.cmake
  "if(EXISTS \"${QUORVEL_WINDOWS_TESTS_LIST}\")\n"
  "  include(\"${QUORVEL_WINDOWS_TESTS_LIST}\")\n"
  "else()\n"
  "  add_test(windows.not_built ${CMAKE_COMMAND} -E false)\n"
  "endif()\n")
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_BINARY_DIR}/windows_tests.cmake)

# error.exe under Wine on Xvfb: title, Enter, and a screenshot to look at.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME windows.error_e2e COMMAND ${Python3_EXECUTABLE} -m unittest error_wine_e2e
         WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/tests/windows)
set_tests_properties(windows.error_e2e PROPERTIES TIMEOUT 600 ENVIRONMENT
  "QUORVEL_BUILD_DIR=${CMAKE_BINARY_DIR};PYTHONDONTWRITEBYTECODE=1;QUORVEL_TEST_TIMEOUT=600;QUORVEL_WINE_RUN=${CMAKE_BINARY_DIR}/windows-x86_64/wine-run;QUORVEL_WINE_PREFIX=${CMAKE_BINARY_DIR}/windows-x86_64/wine-prefix-display;QUORVEL_WINDOWS_ERROR=${CMAKE_BINARY_DIR}/windows-x86_64/error.exe;QUORVEL_WINDOW_TEXTS=${CMAKE_BINARY_DIR}/windows-x86_64/window_texts.exe;QUORVEL_FEEDBACK_CONTACT=${QUORVEL_FEEDBACK_CONTACT};QUORVEL_WINDOWS_SCREENSHOT=${CMAKE_BINARY_DIR}/windows-error.png")

# The Win32 backend's window tests under Wine on Xvfb, in a prefix of their own.
add_test(NAME windows.platform_win32_windows COMMAND ${Python3_EXECUTABLE} -m unittest platform_wine_e2e
         WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/tests/windows)
set_tests_properties(windows.platform_win32_windows PROPERTIES TIMEOUT 600 ENVIRONMENT
  "QUORVEL_BUILD_DIR=${CMAKE_BINARY_DIR};PYTHONDONTWRITEBYTECODE=1;QUORVEL_TEST_TIMEOUT=600;QUORVEL_WINE_RUN=${CMAKE_BINARY_DIR}/windows-x86_64/wine-run;QUORVEL_WINE_PREFIX=${CMAKE_BINARY_DIR}/windows-x86_64/wine-prefix-windows;QUORVEL_WINDOWS_PLATFORM_TESTS=${CMAKE_BINARY_DIR}/windows-x86_64/tests/windows/quorvel_platform_win32_tests.exe")
