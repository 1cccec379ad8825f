# quorvel-error on Windows: error.exe, the same main.cc on the Win32 backend,
# whose dialogs from templates take dialog resource 102 of error.rc.

# The contact goes into a resource-script string literal ("" is a quote there).
string(REPLACE "\"" "\"\"" QUORVEL_ERROR_CONTACT_RC "${QUORVEL_FEEDBACK_CONTACT}")
string(REPLACE "\\" "\\\\" QUORVEL_ERROR_CONTACT_C "${QUORVEL_FEEDBACK_CONTACT}")
string(REPLACE "\"" "\\\"" QUORVEL_ERROR_CONTACT_C "${QUORVEL_ERROR_CONTACT_C}")
configure_file(error_config.h.in ${CMAKE_CURRENT_BINARY_DIR}/error_config.h @ONLY)
set(QUORVEL_ERROR_MANIFEST ${CMAKE_CURRENT_SOURCE_DIR}/error.manifest)
configure_file(error.rc.in ${CMAKE_CURRENT_BINARY_DIR}/error.rc @ONLY)

find_program(PYTHON3 python3 REQUIRED)
set(_quorvel_error_icons
  ${CMAKE_CURRENT_SOURCE_DIR}/icons/cn.quorvel.Error-16.png
  ${CMAKE_CURRENT_SOURCE_DIR}/icons/cn.quorvel.Error-32.png
  ${CMAKE_CURRENT_SOURCE_DIR}/icons/cn.quorvel.Error-48.png
  ${CMAKE_CURRENT_SOURCE_DIR}/icons/cn.quorvel.Error-128.png)
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/error.ico
  COMMAND ${PYTHON3} ${PROJECT_SOURCE_DIR}/cmake/make_ico.py ${CMAKE_CURRENT_BINARY_DIR}/error.ico ${_quorvel_error_icons}
  DEPENDS ${_quorvel_error_icons} ${PROJECT_SOURCE_DIR}/cmake/make_ico.py VERBATIM)
# windres reads the icon from the resource script's folder.
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/error.rc PROPERTIES
  OBJECT_DEPENDS "${CMAKE_CURRENT_BINARY_DIR}/error.ico;${QUORVEL_ERROR_MANIFEST}")

add_executable(quorvel-error WIN32 main.cc ${CMAKE_CURRENT_BINARY_DIR}/error.rc)
target_include_directories(quorvel-error PRIVATE ${CMAKE_CURRENT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
target_link_libraries(quorvel-error PRIVATE quorvel_platform_user32)
# The name the version resource gives it.
set_target_properties(quorvel-error PROPERTIES OUTPUT_NAME error RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
