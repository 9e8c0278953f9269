# The shipped programs: the two stubs and the archiver.

set(VEXLOR_STUB_LIBS vex_driver vex_ui vex_extract vex_archive vex_unpack vex_ppm vex_crypt
                     vex_fs vex_base)

if(WIN32)
  set(STUB_MAIN ${PROJECT_SOURCE_DIR}/src/driver/win32/win_main.cpp)
  set(STUB_RC ${PROJECT_SOURCE_DIR}/src/ui/win32/voksfx.rc)
  # The resource compiler also reads these; rebuild the resources when one of them changes.
  set_source_files_properties(${STUB_RC} PROPERTIES OBJECT_DEPENDS
    "${PROJECT_SOURCE_DIR}/src/ui/strings.def;${PROJECT_SOURCE_DIR}/src/ui/dialog_texts.h;${PROJECT_SOURCE_DIR}/src/ui/win32/resource_ids.h;${PROJECT_SOURCE_DIR}/src/ui/win32/voksfx.manifest;${PROJECT_SOURCE_DIR}/src/ui/win32/icons/voksfx.ico;${PROJECT_SOURCE_DIR}/src/ui/win32/icons/voksfx.bmp")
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
    # The joined archive must start within the first 512 KB: ship the stub stripped.
    target_link_options(voksfx PRIVATE $<$<NOT:$<CONFIG:Debug>>:-s> -Wl,--gc-sections)
  endif()
  install(TARGETS voksfx DESTINATION bin)
endif()

file(GLOB VOK_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/vok/*.cpp
     ${PROJECT_SOURCE_DIR}/tools/vok/${VEXLOR_PLATFORM}/*.cpp)
# Where `vok sfx` finds the stub built by the other toolchain (the Windows stub for a native
# vok, the Linux one for vok.exe); installed beside the archiver's own share folder.
set(VEXLOR_WIN32_STUB "" CACHE FILEPATH "voksfx.exe for vok sfx --stub win32")
set(VEXLOR_LINUX_STUB "" CACHE FILEPATH "voksfx for vok sfx --stub linux")
if(VOK_SOURCES)
  add_executable(vok ${VOK_SOURCES})
  target_compile_options(vok PRIVATE ${VEXLOR_WARNINGS} -fno-exceptions -fno-rtti)
  target_include_directories(vok PRIVATE ${PROJECT_SOURCE_DIR}/tools/vok)
  foreach(KIND WIN32 LINUX)
    if(VEXLOR_${KIND}_STUB)
      target_compile_definitions(vok PRIVATE VEXLOR_${KIND}_STUB="${VEXLOR_${KIND}_STUB}")
      install(FILES ${VEXLOR_${KIND}_STUB} DESTINATION share/vexlor
              PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                          WORLD_READ WORLD_EXECUTE)
    endif()
  endforeach()
  target_link_libraries(vok PRIVATE vex_pack vex_extract vex_ui vex_archive vex_unpack vex_ppm
                                    vex_crypt vex_fs vex_base)
  if(WIN32)
    target_link_options(vok PRIVATE -static)
    target_link_libraries(vok PRIVATE shell32 advapi32 user32)
  else()
    # Loading the C++ library takes about as long as starting the process; vok uses little of
    # it, and a run is often short.
    target_link_options(vok PRIVATE -static-libstdc++ -static-libgcc)
  endif()
  install(TARGETS vok DESTINATION bin)
endif()
