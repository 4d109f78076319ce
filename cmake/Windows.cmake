# The Windows build: Tarnet.dll from the library's sources with the Windows platform layer, tagmeter-cli.exe
# (and tagmeter.exe when a static wxMSW is found through wxWidgets_CONFIG_EXECUTABLE) from the same sources as
# on Linux, the test programs that run them under Wine, and a zip of the DLL, its import library, its .def
# file and the public headers. tagsim, the simulators and the benchmarks stay Linux-only.
set(TAGMETER_BENCH OFF)

add_subdirectory(platform)
add_subdirectory(busdriver)
add_subdirectory(vendor)
add_subdirectory(reader)
add_subdirectory(workflows)
add_subdirectory(cli)
# tagmeter.exe with a static wxMSW, found through its wx-config (wxWidgets_CONFIG_EXECUTABLE); the window tests
# stay with the Linux build.
if(TAGMETER_GUI)
  # wx lives outside the toolchain's root: FindwxWidgets looks for its headers where wx-config says.
  set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
  find_package(wxWidgets 3.2 COMPONENTS core base)
  set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
  if(wxWidgets_FOUND)
    enable_language(RC)
    add_subdirectory(shell)
  else()
    message(STATUS "No wxMSW (set wxWidgets_CONFIG_EXECUTABLE to its wx-config): tagmeter.exe is not built")
    set(TAGMETER_GUI OFF)
  endif()
endif()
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
