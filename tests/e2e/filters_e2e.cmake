# e2e/filters: files of the kinds the standard filters serve, through vok a (filters on, solid
# and not), vok t, vok x and the Linux stub's silent run (tests/e2e/filters_e2e.sh).
if(WIN32 OR NOT TARGET vok)
  return()
endif()
find_program(VEXLOR_PYTHON NAMES python3 python REQUIRED)
set(FILTERS_E2E_ARGS $<TARGET_FILE:vok>)
# The sanitizer build's stub is not the one that ships (and is too large to carry an archive).
if(TARGET voksfx AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  list(APPEND FILTERS_E2E_ARGS $<TARGET_FILE:voksfx>)
endif()
add_test(NAME e2e/filters
         COMMAND ${CMAKE_COMMAND} -E env PYTHON=${VEXLOR_PYTHON} bash
                 ${PROJECT_SOURCE_DIR}/tests/e2e/filters_e2e.sh ${FILTERS_E2E_ARGS})
set_tests_properties(e2e/filters PROPERTIES TIMEOUT 900)
