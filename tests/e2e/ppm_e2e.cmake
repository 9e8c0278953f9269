# e2e/ppm: vok's choice between LZ and PPM and the PPM options, through vok a, vok t, vok x and
# the Linux stub's silent run (tests/e2e/ppm_e2e.sh).
if(WIN32 OR NOT TARGET vok)
  return()
endif()
find_program(VEXLOR_PYTHON NAMES python3 python REQUIRED)
set(PPM_E2E_ARGS $<TARGET_FILE:vok>)
# The sanitizer build's stub is not the one that ships (and is too large to carry an archive).
if(TARGET voksfx AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  list(APPEND PPM_E2E_ARGS $<TARGET_FILE:voksfx>)
endif()
add_test(NAME e2e/ppm
         COMMAND ${CMAKE_COMMAND} -E env PYTHON=${VEXLOR_PYTHON} bash
                 ${PROJECT_SOURCE_DIR}/tests/e2e/ppm_e2e.sh ${PPM_E2E_ARGS})
set_tests_properties(e2e/ppm PROPERTIES TIMEOUT 900)
