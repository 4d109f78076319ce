# The tool for Windows users, beside the library's zip: tagmeter-<version>-win64.zip with the programs,
# Tarnet.dll, the README and the licence texts, and an installer of the same files made by Debian's makensis.
# The programs come from folders that may be added after this file, so the rules are made at the end of the top
# folder.
find_program(TAGMETER_MAKENSIS makensis)

function(tagmeter_windows_package)
  set(programs)
  foreach(program IN ITEMS tagmeter tagmeter-cli)
    if(TARGET ${program})
      list(APPEND programs ${program})
    endif()
  endforeach()
  if(NOT programs)
    return()
  endif()

  set(stage ${CMAKE_BINARY_DIR}/package/tagmeter-${PROJECT_VERSION}-win64)
  set(zip ${CMAKE_BINARY_DIR}/tagmeter-${PROJECT_VERSION}-win64.zip)
  # The compiler's runtime and, in tagmeter.exe, the static wxMSW are linked into the programs: their licences
  # go with them.
  set(licences
      ${PROJECT_SOURCE_DIR}/packaging/copyright LICENSE.txt
      /usr/share/doc/gcc-mingw-w64-base/copyright licences/gcc-runtime.txt
      /usr/share/doc/mingw-w64-x86-64-dev/copyright licences/mingw-w64.txt)
  if(TARGET tagmeter)
    list(APPEND licences /usr/share/doc/wx3.2-headers/copyright licences/wxWidgets.txt)
  endif()

  set(files README.md LICENSE.txt Tarnet.dll)
  set(commands COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage} COMMAND ${CMAKE_COMMAND} -E make_directory
               ${stage}/licences)
  foreach(program IN LISTS programs)
    list(APPEND files ${program}.exe)
    list(APPEND commands COMMAND ${CMAKE_STRIP} -o ${stage}/${program}.exe $<TARGET_FILE:${program}>)
  endforeach()
  list(APPEND commands COMMAND ${CMAKE_STRIP} -o ${stage}/Tarnet.dll $<TARGET_FILE:Tarnet>
       COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/README.md ${stage}/README.md)
  set(sources ${PROJECT_SOURCE_DIR}/README.md)
  while(licences)
    list(POP_FRONT licences from to)
    if(NOT to STREQUAL LICENSE.txt)
      list(APPEND files ${to})
    endif()
    list(APPEND sources ${from})
    list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy ${from} ${stage}/${to})
  endwhile()
  list(SORT files)
  string(REPLACE ";" "\n" listed "${files}")
  file(WRITE ${CMAKE_BINARY_DIR}/package/tagmeter-files.txt "${listed}\n")

  add_custom_command(
    OUTPUT ${zip} ${commands}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${zip}
    COMMAND ${CMAKE_COMMAND} -E chdir ${stage}/.. ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip
            tagmeter-${PROJECT_VERSION}-win64
    DEPENDS ${programs} Tarnet ${sources}
    COMMENT "Packing tagmeter-${PROJECT_VERSION}-win64.zip"
    VERBATIM)
  set(outputs ${zip})

  set(installer)
  if(TARGET tagmeter AND NOT TAGMETER_MAKENSIS)
    message(FATAL_ERROR "makensis is missing (Debian's nsis): scripts/setup installs it")
  endif()
  if(TARGET tagmeter)
    set(installer ${CMAKE_BINARY_DIR}/tagmeter-${PROJECT_VERSION}-win64-setup.exe)
    set(lines)
    foreach(file IN LISTS files)
      string(REPLACE "/" "\\" file "${file}")
      string(APPEND lines "  Delete \"$INSTDIR\\${file}\"\n")
    endforeach()
    string(APPEND lines "  RMDir \"$INSTDIR\\licences\"\n")
    file(WRITE ${CMAKE_BINARY_DIR}/package/tagmeter-uninstall.nsh "${lines}")
    add_custom_command(
      OUTPUT ${installer}
      COMMAND ${TAGMETER_MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION} -DSTAGE=${stage}
              -DUNINSTALL_LIST=${CMAKE_BINARY_DIR}/package/tagmeter-uninstall.nsh -DOUTFILE=${installer}
              ${PROJECT_SOURCE_DIR}/packaging/windows/tagmeter.nsi
      DEPENDS ${zip} ${PROJECT_SOURCE_DIR}/packaging/windows/tagmeter.nsi
      COMMENT "Making tagmeter-${PROJECT_VERSION}-win64-setup.exe"
      VERBATIM)
    list(APPEND outputs ${installer})
  endif()
  add_custom_target(tagmeter_windows_package ALL DEPENDS ${outputs})

  if(TAGMETER_TESTS)
    add_test(NAME tagmeter_windows_zip
             COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DZIP=${zip}
                     -DFILES=${CMAKE_BINARY_DIR}/package/tagmeter-files.txt
                     -DWORK=${CMAKE_BINARY_DIR}/package/check -P ${PROJECT_SOURCE_DIR}/tests/windows/CheckPackage.cmake)
    set_tests_properties(tagmeter_windows_zip PROPERTIES LABELS windows)
    if(installer AND TAGMETER_WINE64)
      add_test(NAME tagmeter_windows_installer
               COMMAND ${CMAKE_COMMAND} -DWINE=${TAGMETER_WINE64} -DINSTALLER=${installer}
                       -DFILES=${CMAKE_BINARY_DIR}/package/tagmeter-files.txt
                       -DPREFIX=${CMAKE_BINARY_DIR}/wine-prefix-installer
                       -P ${PROJECT_SOURCE_DIR}/tests/windows/CheckInstaller.cmake)
      set_tests_properties(tagmeter_windows_installer PROPERTIES LABELS windows TIMEOUT 300)
    endif()
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL tagmeter_windows_package)
