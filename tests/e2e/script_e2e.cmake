# The script: its unit tests' extra needs, and end-to-end runs of both stubs with scripts.
#
# The comment tests write their archives with the archive writer (stored, packed, encrypted
# comments), and the Windows command tests create shell links through COM.
if(TARGET unit_extract AND TARGET vex_pack)
  target_link_libraries(unit_extract PRIVATE vex_pack)
endif()
if(WIN32 AND TARGET unit_driver)
  target_link_libraries(unit_driver PRIVATE ole32 uuid)
endif()

# e2e/<system>/script-<case>: tests/e2e/script_e2e.sh makes self-extractors with vok sfx
# --script and runs the real stub of this build on them (under Wine for the Windows build).
if(NOT TARGET voksfx OR NOT TARGET vok OR CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  return()
endif()
find_program(VEXLOR_PYTHON NAMES python3 python REQUIRED)
if(WIN32)
  set(SCRIPT_E2E_SYSTEM win32)
  set(SCRIPT_E2E_ENV WINE=${CMAKE_CROSSCOMPILING_EMULATOR} UI_DRIVER=$<TARGET_FILE:e2e_ui_driver>)
else()
  set(SCRIPT_E2E_SYSTEM linux)
  set(SCRIPT_E2E_ENV)
endif()

# The program the scripts start: it records where it ran, with what and beside which files.
add_executable(script_probe ${PROJECT_SOURCE_DIR}/tests/e2e/script_probe.cpp)
if(WIN32)
  # No console window of its own when the stub starts it.
  target_link_options(script_probe PRIVATE -static -mwindows)
endif()

set(SCRIPT_E2E_TESTS)
foreach(CASE silent overwrite path tempmode tail shortcut delete savepath malformed docs)
  set(NAME e2e/${SCRIPT_E2E_SYSTEM}/script-${CASE})
  add_test(NAME ${NAME}
           COMMAND ${CMAKE_COMMAND} -E env ${SCRIPT_E2E_ENV} PYTHON=${VEXLOR_PYTHON}
                   DOCS=${PROJECT_SOURCE_DIR}/docs/script.md
                   bash ${PROJECT_SOURCE_DIR}/tests/e2e/script_e2e.sh ${CASE} ${SCRIPT_E2E_SYSTEM}
                   $<TARGET_FILE:voksfx> $<TARGET_FILE:vok> $<TARGET_FILE:script_probe>)
  list(APPEND SCRIPT_E2E_TESTS ${NAME})
endforeach()
set_tests_properties(${SCRIPT_E2E_TESTS} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900)
if(WIN32)
  set_tests_properties(${SCRIPT_E2E_TESTS} PROPERTIES RUN_SERIAL TRUE)
endif()
