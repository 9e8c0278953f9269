# End-to-end tests of both stubs, and the checks on their built images.
#
# e2e/<system>/<case>: tests/e2e/sfx_e2e.sh runs the real stub of this build on
# self-extractors that vok makes (roundtrip) or that tests/e2e/craft.py makes (the damaged and
# hostile cases). The Windows ones run under Wine on the display of the environment, one at a
# time, with tests/e2e/win32_ui_driver.cpp answering the stub's boxes.
# stub_image/<stub>: tools/check/check_stub_image.py (no signature bytes, size, imports, no
# archiver code). Sanitizer builds are not the stubs as they ship, so they skip both.

if(NOT TARGET voksfx OR CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  return()
endif()

find_program(VEXLOR_PYTHON NAMES python3 python REQUIRED)
set(E2E_SCRIPT ${PROJECT_SOURCE_DIR}/tests/e2e/sfx_e2e.sh)

if(WIN32)
  set(E2E_SYSTEM win32)
  add_executable(e2e_ui_driver ${PROJECT_SOURCE_DIR}/tests/e2e/win32_ui_driver.cpp
                              ${PROJECT_SOURCE_DIR}/tests/e2e/ui_driver_common.cpp)
  target_link_options(e2e_ui_driver PRIVATE -static)
  set(E2E_ENV WINE=${CMAKE_CROSSCOMPILING_EMULATOR} UI_DRIVER=$<TARGET_FILE:e2e_ui_driver>)
else()
  set(E2E_SYSTEM linux)
  set(E2E_ENV)
endif()
set(E2E_RUN ${CMAKE_COMMAND} -E env ${E2E_ENV} PYTHON=${VEXLOR_PYTHON} bash ${E2E_SCRIPT})

set(E2E_TESTS)
foreach(CASE exit-codes hostile-names default-install)
  add_test(NAME e2e/${E2E_SYSTEM}/${CASE}
           COMMAND ${E2E_RUN} ${CASE} ${E2E_SYSTEM} $<TARGET_FILE:voksfx>)
  list(APPEND E2E_TESTS e2e/${E2E_SYSTEM}/${CASE})
endforeach()
if(TARGET vok)
  add_test(NAME e2e/${E2E_SYSTEM}/roundtrip
           COMMAND ${E2E_RUN} roundtrip ${E2E_SYSTEM} $<TARGET_FILE:voksfx> $<TARGET_FILE:vok>)
  list(APPEND E2E_TESTS e2e/${E2E_SYSTEM}/roundtrip)
endif()
set_tests_properties(${E2E_TESTS} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900)
if(WIN32)
  # Dialogs and message boxes of one display and prefix: never two at once.
  set_tests_properties(${E2E_TESTS} PROPERTIES RUN_SERIAL TRUE)
endif()

set(STUB_CHECK ${VEXLOR_PYTHON} ${PROJECT_SOURCE_DIR}/tools/check/check_stub_image.py
               $<TARGET_FILE:voksfx> --kind ${E2E_SYSTEM})
if(CMAKE_OBJDUMP)
  list(APPEND STUB_CHECK --objdump ${CMAKE_OBJDUMP})
endif()
if(CMAKE_NM)
  list(APPEND STUB_CHECK --nm ${CMAKE_NM})
endif()
if(NOT WIN32)
  # The Linux stub is linked with its symbols; vok sfx carries it stripped.
  list(APPEND STUB_CHECK --strip ${CMAKE_STRIP})
endif()
if(TARGET vex_pack)
  list(APPEND STUB_CHECK --pack-lib $<TARGET_FILE:vex_pack>)
endif()
add_test(NAME stub_image/voksfx COMMAND ${STUB_CHECK})
