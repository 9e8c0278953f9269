# End-to-end tests of multi-volume archives (tests/e2e/volumes_e2e.sh): self-extractors whose
# archive spans volumes, run through the real stub of this build (the next-volume prompt
# answered on a pseudo-terminal on Linux, in the dialog under Wine by
# tests/e2e/volumes_ui_driver.cpp), and volumes read back by vok t and vok x. Sanitizer builds
# are not the stubs as they ship.

if(NOT TARGET voksfx OR NOT TARGET vok OR CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  return()
endif()

find_program(VEXLOR_PYTHON NAMES python3 python REQUIRED)

if(WIN32)
  set(VOLUMES_SYSTEM win32)
  add_executable(e2e_volume_driver ${PROJECT_SOURCE_DIR}/tests/e2e/volumes_ui_driver.cpp
                                    ${PROJECT_SOURCE_DIR}/tests/e2e/ui_driver_common.cpp)
  target_link_options(e2e_volume_driver PRIVATE -static)
  set(VOLUMES_ENV WINE=${CMAKE_CROSSCOMPILING_EMULATOR} UI_DRIVER=$<TARGET_FILE:e2e_volume_driver>)
else()
  set(VOLUMES_SYSTEM linux)
  set(VOLUMES_ENV)
endif()

set(VOLUMES_TESTS)
foreach(CASE stub vok)
  add_test(NAME e2e/${VOLUMES_SYSTEM}/volumes-${CASE}
           COMMAND ${CMAKE_COMMAND} -E env ${VOLUMES_ENV} PYTHON=${VEXLOR_PYTHON}
                   bash ${PROJECT_SOURCE_DIR}/tests/e2e/volumes_e2e.sh ${CASE} ${VOLUMES_SYSTEM}
                   $<TARGET_FILE:voksfx> $<TARGET_FILE:vok>)
  list(APPEND VOLUMES_TESTS e2e/${VOLUMES_SYSTEM}/volumes-${CASE})
endforeach()
set_tests_properties(${VOLUMES_TESTS} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900)
if(WIN32)
  # Dialogs of one display and prefix: never two at once.
  set_tests_properties(${VOLUMES_TESTS} PROPERTIES RUN_SERIAL TRUE)
endif()
