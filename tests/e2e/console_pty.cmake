# e2e/linux/console: the Linux stub's terminal interface on pseudo-terminals
# (tests/e2e/console_pty.py): the start session, the licence pager, the replace and rename
# questions, the password prompt, Ctrl-C, the summary after errors, and runs without terminal
# input. Sanitizer builds are not the stubs as they ship.
if(WIN32 OR NOT TARGET voksfx OR NOT TARGET vok OR CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  return()
endif()
find_program(VEXLOR_PYTHON NAMES python3 python REQUIRED)
add_test(NAME e2e/linux/console
         COMMAND ${VEXLOR_PYTHON} ${PROJECT_SOURCE_DIR}/tests/e2e/console_pty.py
                 $<TARGET_FILE:voksfx> $<TARGET_FILE:vok>)
set_tests_properties(e2e/linux/console PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900)
