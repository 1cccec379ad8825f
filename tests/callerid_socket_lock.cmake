# Included by CTest after gtest_discover_tests has defined the unit tests
# (their names are in quorvel_unit_tests_TESTS).
foreach(test_name IN LISTS quorvel_unit_tests_TESTS)
  if(test_name MATCHES "^CallerIdSocket\\.")
    set_tests_properties("${test_name}" PROPERTIES RESOURCE_LOCK quorvel_udp_53526)
  endif()
endforeach()
