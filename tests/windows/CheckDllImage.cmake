# Checks the DLL's export and import tables as x86_64-w64-mingw32-objdump -p shows them: exactly the exports
# listed in the .def file, which are exactly the functions the public header declares, and imports from
# system DLLs only.
#   cmake -DOBJDUMP=... -DDLL=... -DDEF=... -DHEADER=... -P CheckDllImage.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "objdump -p ${DLL} failed")
endif()

file(STRINGS ${DEF} def_lines REGEX "^    QRD_")
list(TRANSFORM def_lines STRIP)
list(SORT def_lines)

file(STRINGS ${HEADER} declarations REGEX "^TARNET_API [^(]* QRD_[A-Za-z_0-9]+\\(")
list(TRANSFORM declarations REPLACE "^TARNET_API [^(]* (QRD_[A-Za-z_0-9]+)\\(.*" "\\1")
list(SORT declarations)
if(NOT declarations STREQUAL def_lines)
  message(FATAL_ERROR "${DEF} differs from the functions of ${HEADER}: ${declarations}")
endif()

string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n(\t\\[ *[0-9]+\\] [^\n]+\n)+" table "${dump}")
string(REGEX MATCHALL "\t\\[ *[0-9]+\\] [A-Za-z_0-9]+" exports "${table}")
list(TRANSFORM exports REPLACE "^\t\\[ *[0-9]+\\] " "")
list(SORT exports)
list(LENGTH exports count)
if(NOT exports STREQUAL def_lines)
  message(FATAL_ERROR "exports differ from ${DEF}: ${exports}")
endif()
message(STATUS "${count} exports, as listed in the .def file")

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
list(TRANSFORM imports REPLACE "DLL Name: " "")
set(system KERNEL32.dll ntdll.dll WS2_32.dll msvcrt.dll ucrtbase.dll ADVAPI32.dll USER32.dll)
foreach(dll IN LISTS imports)
  if(NOT dll IN_LIST system)
    message(FATAL_ERROR "imports ${dll}, which is no system DLL")
  endif()
endforeach()
message(STATUS "imports only system DLLs: ${imports}")
