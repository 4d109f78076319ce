# Checks tagmeter's Windows zip: exactly the files the build lists (the programs, Tarnet.dll, the README and the
# licence texts) in one folder named like the zip, and programs and DLL that import only Windows' own DLLs and
# Tarnet.dll, so that they start on a Windows without the compiler's or wx's runtime.
#   cmake -DOBJDUMP=... -DZIP=... -DFILES=<list, one a line> -DWORK=<scratch folder> -P CheckPackage.cmake
cmake_minimum_required(VERSION 3.25)
get_filename_component(top ${ZIP} NAME_WLE)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(ARCHIVE_EXTRACT INPUT ${ZIP} DESTINATION ${WORK})

file(STRINGS ${FILES} expected)
file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE ${WORK} ${WORK}/*)
list(TRANSFORM expected PREPEND "${top}/")
list(SORT expected)
list(SORT found)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "${ZIP} holds\n  ${found}\ninstead of\n  ${expected}")
endif()
foreach(file IN LISTS found)
  file(SIZE ${WORK}/${file} size)
  if(size EQUAL 0)
    message(FATAL_ERROR "${file} is empty")
  endif()
endforeach()

# Windows' own DLLs that a wxMSW program and the library may use (compared without regard to case).
set(system
    kernel32.dll ntdll.dll user32.dll gdi32.dll advapi32.dll shell32.dll ole32.dll oleaut32.dll comctl32.dll
    comdlg32.dll winspool.drv ws2_32.dll msvcrt.dll ucrtbase.dll shlwapi.dll version.dll uxtheme.dll oleacc.dll
    rpcrt4.dll imm32.dll winmm.dll msimg32.dll gdiplus.dll dwmapi.dll setupapi.dll uuid.dll crypt32.dll
    bcrypt.dll wininet.dll iphlpapi.dll)
file(GLOB images ${WORK}/${top}/*.exe ${WORK}/${top}/*.dll)
foreach(image IN LISTS images)
  get_filename_component(name ${image} NAME)
  execute_process(COMMAND ${OBJDUMP} -p ${image} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "objdump -p ${name} failed")
  endif()
  if(NOT dump MATCHES "Magic\t\t\t020b")
    message(FATAL_ERROR "${name} is no 64-bit image")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
  list(TRANSFORM imports REPLACE "DLL Name: " "")
  foreach(dll IN LISTS imports)
    string(TOLOWER ${dll} lower)
    if(NOT lower IN_LIST system AND NOT (dll STREQUAL "Tarnet.dll" AND NOT name STREQUAL "Tarnet.dll"))
      message(FATAL_ERROR "${name} imports ${dll}, which is neither a Windows DLL nor Tarnet.dll")
    endif()
  endforeach()
  message(STATUS "${name} imports ${imports}")
endforeach()
