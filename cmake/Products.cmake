# The shipped programs: the two stubs and the archiver.

set(VEXLOR_STUB_LIBS vex_driver vex_ui vex_extract vex_archive vex_unpack vex_ppm vex_crypt
                     vex_fs vex_base)

if(WIN32)
  set(STUB_MAIN ${PROJECT_SOURCE_DIR}/src/driver/win32/win_main.cpp)
  set(STUB_RC ${PROJECT_SOURCE_DIR}/src/ui/win32/voksfx.rc)
else()
  set(STUB_MAIN ${PROJECT_SOURCE_DIR}/src/driver/posix/main.cpp)
  set(STUB_RC "")
endif()

if(EXISTS ${STUB_MAIN})
  if(WIN32)
    add_executable(voksfx WIN32 ${STUB_MAIN} ${STUB_RC}
                                ${PROJECT_SOURCE_DIR}/src/base/operator_new.cpp)
    # Size matters: the joined archive must start within the first 512 KB.
    target_compile_options(voksfx PRIVATE ${VEXLOR_WARNINGS} ${VEXLOR_CORE_FLAGS} -Os)
    target_link_options(voksfx PRIVATE -static -s -Wl,--gc-sections -mwindows)
    target_link_libraries(voksfx PRIVATE ${VEXLOR_STUB_LIBS} comctl32 comdlg32 ole32 oleaut32
                                         uuid shell32 shlwapi advapi32 gdi32 user32 kernel32)
  else()
    add_executable(voksfx ${STUB_MAIN} ${PROJECT_SOURCE_DIR}/src/base/operator_new.cpp)
    target_compile_options(voksfx PRIVATE ${VEXLOR_WARNINGS} ${VEXLOR_CORE_FLAGS})
    target_link_libraries(voksfx PRIVATE ${VEXLOR_STUB_LIBS})
  endif()
  install(TARGETS voksfx DESTINATION bin)
endif()

file(GLOB VOK_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/vok/*.cpp)
if(VOK_SOURCES)
  add_executable(vok ${VOK_SOURCES})
  target_compile_options(vok PRIVATE ${VEXLOR_WARNINGS} -fno-exceptions -fno-rtti)
  target_link_libraries(vok PRIVATE vex_pack vex_extract vex_ui vex_archive vex_unpack vex_ppm
                                    vex_crypt vex_fs vex_base)
  if(WIN32)
    target_link_options(vok PRIVATE -static)
    target_link_libraries(vok PRIVATE shell32 advapi32 user32)
  endif()
  install(TARGETS vok DESTINATION bin)
endif()
