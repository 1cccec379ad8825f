# Registers Python unittest cases (tests/e2e/harness.py and its users), one
# CTest entry per case. Included by tests/e2e and tests/error.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# The harness's waits end as soon as what they wait for has happened; their
# bounds, and the limit of a whole test, only matter on a loaded machine.
# Sanitized builds run slower, so every bound stretches with them.
set(QUORVEL_E2E_TIME_SCALE 1)
if(QUORVEL_SANITIZE OR QUORVEL_TSAN)
  set(QUORVEL_E2E_TIME_SCALE 2)
endif()
math(EXPR QUORVEL_E2E_TIMEOUT "600 * ${QUORVEL_E2E_TIME_SCALE}")

# quorvel_python_test(NAME <ctest name> CASE <module.Class.method> [TIMEOUT <s>] [ENVIRONMENT <var=value>...])
# runs the case from the calling folder. The harness reads QUORVEL_TEST_TIMEOUT
# to fail with what it saw before CTest would kill the test without a word.
function(quorvel_python_test)
  cmake_parse_arguments(ARG "" "NAME;CASE;TIMEOUT" "ENVIRONMENT" ${ARGN})
  set(timeout ${QUORVEL_E2E_TIMEOUT})
  if(ARG_TIMEOUT)
    math(EXPR timeout "${ARG_TIMEOUT} * ${QUORVEL_E2E_TIME_SCALE}")
  endif()
  add_test(NAME ${ARG_NAME} COMMAND ${Python3_EXECUTABLE} -m unittest ${ARG_CASE}
           WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  # A case that skips itself is reported as skipped, not as passed.
  set_tests_properties(${ARG_NAME} PROPERTIES TIMEOUT ${timeout} SKIP_REGULAR_EXPRESSION "OK \\(skipped="
    ENVIRONMENT "QUORVEL_BUILD_DIR=${CMAKE_BINARY_DIR};PYTHONDONTWRITEBYTECODE=1;QUORVEL_TEST_TIMEOUT=${timeout};QUORVEL_TEST_TIME_SCALE=${QUORVEL_E2E_TIME_SCALE};${ARG_ENVIRONMENT}")
endfunction()
