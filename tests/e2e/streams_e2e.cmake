# End-to-end tests of security descriptors and alternate streams ("ACL" and "STM" sub-blocks)
# through the real stub: tests/e2e/streams_e2e.sh with self-extractors from
# tests/e2e/streams_craft.py (and, on Linux, from vok a --streams). The Windows stub runs under
# Wine reporting an NT version and then Windows 98. The work folder lies in this build folder:
# /tmp may keep no user extended attributes.

if(NOT TARGET voksfx OR CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  return()
endif()

find_program(VEXLOR_PYTHON NAMES python3 python REQUIRED)
set(STREAMS_SCRIPT ${PROJECT_SOURCE_DIR}/tests/e2e/streams_e2e.sh)
set(STREAMS_ROOT ${CMAKE_BINARY_DIR}/e2e-work)

if(WIN32)
  if(NOT TARGET e2e_ui_driver)
    return()
  endif()
  set(STREAMS_SYSTEM win32)
  set(STREAMS_ENV WINE=${CMAKE_CROSSCOMPILING_EMULATOR} UI_DRIVER=$<TARGET_FILE:e2e_ui_driver>)
  set(STREAMS_ARGS)
else()
  set(STREAMS_SYSTEM linux)
  set(STREAMS_ENV)
  set(STREAMS_ARGS)
  if(TARGET vok)
    set(STREAMS_ARGS $<TARGET_FILE:vok>)
  endif()
endif()

add_test(NAME e2e/${STREAMS_SYSTEM}/streams
         COMMAND ${CMAKE_COMMAND} -E env ${STREAMS_ENV} PYTHON=${VEXLOR_PYTHON} bash
                 ${STREAMS_SCRIPT} ${STREAMS_SYSTEM} $<TARGET_FILE:voksfx> ${STREAMS_ROOT}
                 ${STREAMS_ARGS})
set_tests_properties(e2e/${STREAMS_SYSTEM}/streams PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900)
if(WIN32)
  # Boxes of one display and prefix, and the per-program Windows version: never two at once.
  set_tests_properties(e2e/${STREAMS_SYSTEM}/streams PROPERTIES RUN_SERIAL TRUE)
endif()
