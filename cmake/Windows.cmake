# The Windows build: Tarnet.dll from the library's sources with the Windows platform layer, the test program
# that runs it under Wine, and a zip of the DLL, its import library, its .def file and the public headers.
set(TAGMETER_GUI OFF)
set(TAGMETER_BENCH OFF)

add_subdirectory(platform)
add_subdirectory(busdriver)
if(TAGMETER_TESTS)
  enable_testing()
  add_subdirectory(tests/windows)
endif()

install(TARGETS Tarnet RUNTIME DESTINATION bin ARCHIVE DESTINATION lib)
install(FILES ${PROJECT_SOURCE_DIR}/busdriver/Tarnet.def DESTINATION lib)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/busdriver/include/ DESTINATION include/tarnet FILES_MATCHING PATTERN "*.h")
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME Tarnet)
set(CPACK_PACKAGE_VENDOR "Orvane GmbH")
set(CPACK_SYSTEM_NAME win64)
set(CPACK_STRIP_FILES ON)
include(CPack)

include(${CMAKE_CURRENT_LIST_DIR}/WindowsPackage.cmake)
