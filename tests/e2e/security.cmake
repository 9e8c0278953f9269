# Security checks that need more than a unit test (docs/security-tests.md lists them all):
#
# security/library-loading: the stub's library loading on its sources (every build) and on the
#   built image's imports (the Windows build).
# e2e/win32/security-dll-canary: canary libraries beside the real Windows stub under Wine, in
#   every mode, with a positive control (tests/e2e/security_dll_canary.sh).
# e2e/linux/security-full-disk: the Linux stub on a pseudo-terminal extracting into a full
#   size-limited tmpfs, and a truncated self-extractor (tests/e2e/security_full_disk.py).
# e2e/<system>/security-lookalike-names: names with look-alike separators and quotes through
#   the real stub (tests/e2e/security_lookalike_e2e.sh).

find_program(VEXLOR_PYTHON NAMES python3 python REQUIRED)

set(LOADING_CHECK ${VEXLOR_PYTHON} ${PROJECT_SOURCE_DIR}/tests/e2e/security_library_loading.py
                  ${PROJECT_SOURCE_DIR})
if(WIN32 AND TARGET voksfx AND CMAKE_OBJDUMP)
  list(APPEND LOADING_CHECK --image $<TARGET_FILE:voksfx> --objdump ${CMAKE_OBJDUMP})
endif()
add_test(NAME security/library-loading COMMAND ${LOADING_CHECK})

# The end-to-end runs use the stubs as they ship: not in sanitizer builds.
if(NOT TARGET voksfx OR NOT TARGET vok OR CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  return()
endif()

set(LOOKALIKE_RUN bash ${PROJECT_SOURCE_DIR}/tests/e2e/security_lookalike_e2e.sh)
if(WIN32)
  add_library(security_canary SHARED ${PROJECT_SOURCE_DIR}/tests/e2e/security_canary_dll.cpp)
  set_target_properties(security_canary PROPERTIES PREFIX "")
  target_link_options(security_canary PRIVATE -static)
  add_executable(security_probe ${PROJECT_SOURCE_DIR}/tests/e2e/security_probe.cpp)
  target_link_options(security_probe PRIVATE -static)
  # The drivers come from sfx_e2e.cmake, messages_e2e.cmake and encryption.cmake (same
  # conditions as here; some are included after this file, hence no TARGET check).
  add_test(NAME e2e/win32/security-dll-canary
           COMMAND ${CMAKE_COMMAND} -E env WINE=${CMAKE_CROSSCOMPILING_EMULATOR}
                   UI_DRIVER=$<TARGET_FILE:e2e_ui_driver>
                   MESSAGES_DRIVER=$<TARGET_FILE:e2e_messages_driver>
                   PASSWORD_DRIVER=$<TARGET_FILE:e2e_password_driver>
                   bash ${PROJECT_SOURCE_DIR}/tests/e2e/security_dll_canary.sh
                   $<TARGET_FILE:voksfx> $<TARGET_FILE:vok> $<TARGET_FILE:security_probe>
                   $<TARGET_FILE:security_canary>)
  add_test(NAME e2e/win32/security-lookalike-names
           COMMAND ${CMAKE_COMMAND} -E env WINE=${CMAKE_CROSSCOMPILING_EMULATOR}
                   UI_DRIVER=$<TARGET_FILE:e2e_ui_driver> ${LOOKALIKE_RUN} win32
                   $<TARGET_FILE:voksfx> $<TARGET_FILE:vok>)
  # Dialogs of one display and prefix, found by their captions: never two at once.
  set_tests_properties(e2e/win32/security-dll-canary e2e/win32/security-lookalike-names
                       PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900 RUN_SERIAL TRUE)
else()
  add_test(NAME e2e/linux/security-full-disk
           COMMAND ${VEXLOR_PYTHON} ${PROJECT_SOURCE_DIR}/tests/e2e/security_full_disk.py
                   $<TARGET_FILE:voksfx> $<TARGET_FILE:vok>)
  add_test(NAME e2e/linux/security-lookalike-names
           COMMAND ${LOOKALIKE_RUN} linux $<TARGET_FILE:voksfx> $<TARGET_FILE:vok>)
  set_tests_properties(e2e/linux/security-full-disk e2e/linux/security-lookalike-names
                       PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()
