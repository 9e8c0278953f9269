# End-to-end tests of encrypted self-extractors: vok sfx -p / -hp, then the real stub of this
# build with the password typed at its prompt (tests/e2e/encryption_e2e.sh): on a
# pseudo-terminal on Linux, in the password dialog under Wine, filled by
# tests/e2e/encryption_ui_driver.cpp. Sanitizer builds are not the stubs as they ship.

if(NOT TARGET voksfx OR NOT TARGET vok OR CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  return()
endif()

find_program(VEXLOR_PYTHON NAMES python3 python REQUIRED)

if(WIN32)
  set(ENCRYPTION_SYSTEM win32)
  add_executable(e2e_password_driver ${PROJECT_SOURCE_DIR}/tests/e2e/encryption_ui_driver.cpp
                                      ${PROJECT_SOURCE_DIR}/tests/e2e/ui_driver_common.cpp)
  target_link_options(e2e_password_driver PRIVATE -static)
  set(ENCRYPTION_ENV WINE=${CMAKE_CROSSCOMPILING_EMULATOR}
                     UI_DRIVER=$<TARGET_FILE:e2e_password_driver>)
else()
  set(ENCRYPTION_SYSTEM linux)
  set(ENCRYPTION_ENV)
endif()

add_test(NAME e2e/${ENCRYPTION_SYSTEM}/encryption
         COMMAND ${CMAKE_COMMAND} -E env ${ENCRYPTION_ENV} PYTHON=${VEXLOR_PYTHON}
                 bash ${PROJECT_SOURCE_DIR}/tests/e2e/encryption_e2e.sh ${ENCRYPTION_SYSTEM}
                 $<TARGET_FILE:voksfx> $<TARGET_FILE:vok>)
set_tests_properties(e2e/${ENCRYPTION_SYSTEM}/encryption PROPERTIES SKIP_RETURN_CODE 77
                                                                     TIMEOUT 900)
if(WIN32)
  # Dialogs of one display and prefix: never two at once.
  set_tests_properties(e2e/${ENCRYPTION_SYSTEM}/encryption PROPERTIES RUN_SERIAL TRUE)
endif()
