# Installation and the Debian packages. Every install rule names the package (CPack component) it belongs to:
#   libtarnet1      libTarnet.so.1 (the SONAME file and the real file)
#   libtarnet-dev   headers, the libTarnet.so link, tarnet.pc, the CMake package, reference manual, examples
#   tagmeter        the window, its desktop entry and icon
#   tagmeter-cli    the command-line tool (no wx, so a headless bench installs no GTK)
#   tagsim          the simulated readers
#   python3-tarnet  the Python module
# The folders come from GNUInstallDirs, included by the top-level CMakeLists.txt.
include(CMakePackageConfigHelpers)

set(TAGMETER_PACKAGES libtarnet1 libtarnet-dev tagmeter tagmeter-cli tagsim python3-tarnet)
set(TAGMETER_DEBIAN_REVISION 1)
set(TAGMETER_DEBIAN_VERSION ${PROJECT_VERSION}-${TAGMETER_DEBIAN_REVISION})

# The programs load libTarnet.so.1 by name at run time; $ORIGIN keeps the search inside their own prefix, so a
# tree installed anywhere works without environment variables (and lintian accepts it in the packages).
file(RELATIVE_PATH bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
set(TAGMETER_PROGRAM_RUNPATH "$ORIGIN/${bin_to_lib}")

if(TAGMETER_GUI)
  set_target_properties(tagmeter PROPERTIES INSTALL_RPATH "${TAGMETER_PROGRAM_RUNPATH}")
  install(TARGETS tagmeter RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tagmeter)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/tagmeter.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
          COMPONENT tagmeter)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/tagmeter.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT tagmeter)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/tagmeter
          COMPONENT tagmeter)
endif()
set_target_properties(tagmeter-cli PROPERTIES INSTALL_RPATH "${TAGMETER_PROGRAM_RUNPATH}")
install(TARGETS tagmeter-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tagmeter-cli)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/tagmeter-cli
        COMPONENT tagmeter-cli)
install(TARGETS tagsim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tagsim)

# The library: the real file and the SONAME link for the runtime package, the unversioned link for development.
install(TARGETS Tarnet EXPORT TarnetTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT libtarnet1 NAMELINK_COMPONENT libtarnet-dev
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tarnet)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/busdriver/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tarnet
        COMPONENT libtarnet-dev FILES_MATCHING PATTERN "*.h")

# CMake package: find_package(Tarnet CONFIG) gives Tarnet::Tarnet; relocatable, any 1.x satisfies a request
# for 1.y with y <= x.
set(cmake_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Tarnet)
install(EXPORT TarnetTargets NAMESPACE Tarnet:: DESTINATION ${cmake_package_dir} COMPONENT libtarnet-dev)
configure_package_config_file(${PROJECT_SOURCE_DIR}/packaging/TarnetConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/packaging/TarnetConfig.cmake INSTALL_DESTINATION ${cmake_package_dir})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/packaging/TarnetConfigVersion.cmake VERSION ${PROJECT_VERSION}
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/packaging/TarnetConfig.cmake ${CMAKE_BINARY_DIR}/packaging/TarnetConfigVersion.cmake
        DESTINATION ${cmake_package_dir} COMPONENT libtarnet-dev)

# tarnet.pc with absolute paths: the prefix is known only when installing (cmake --install --prefix, or /usr
# for the packages, which install with DESTDIR), so it is written in then, in a folder of the build tree of
# its own per prefix and destination, so that installs into other prefixes at the same time do not meet.
set(prefix "@prefix@")
configure_file(${PROJECT_SOURCE_DIR}/packaging/tarnet.pc.in ${CMAKE_BINARY_DIR}/packaging/tarnet.pc.in @ONLY)
install(CODE "
  file(READ \"${CMAKE_BINARY_DIR}/packaging/tarnet.pc.in\" pc)
  string(REPLACE \"@prefix@\" \"\${CMAKE_INSTALL_PREFIX}\" pc \"\${pc}\")
  string(MD5 install_key \"\$ENV{DESTDIR}|\${CMAKE_INSTALL_PREFIX}\")
  set(pc_file \"${CMAKE_BINARY_DIR}/packaging/pkgconfig/\${install_key}/tarnet.pc\")
  file(WRITE \"\${pc_file}\" \"\${pc}\")
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig\" TYPE FILE
       FILES \"\${pc_file}\")
" COMPONENT libtarnet-dev)

# Each package's /usr/share/doc/<package>: the copyright (DEP-5) and the changelog, compressed as Debian wants
# (gzip -9 without a time stamp); its lintian overrides, each with its reason.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^tagmeter \\(${TAGMETER_DEBIAN_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog must start with version ${TAGMETER_DEBIAN_VERSION}: ${changelog_top}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog ${CMAKE_BINARY_DIR}/packaging/changelog COPYONLY)
execute_process(COMMAND gzip -9nc INPUT_FILE ${CMAKE_BINARY_DIR}/packaging/changelog
                OUTPUT_FILE ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz COMMAND_ERROR_IS_FATAL ANY)
get_cmake_property(installed_components COMPONENTS)
foreach(package IN LISTS installed_components)
  if(NOT package IN_LIST TAGMETER_PACKAGES)
    message(WARNING "files installed into \"${package}\", which is no package; give every install() a COMPONENT "
                    "of: ${TAGMETER_PACKAGES}")
    continue()
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${package})
  # The overrides of every package (lintian/all) and the package's own ones.
  set(overrides "")
  foreach(list all ${package})
    if(EXISTS ${PROJECT_SOURCE_DIR}/packaging/lintian/${list})
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/lintian/${list})
      file(READ ${PROJECT_SOURCE_DIR}/packaging/lintian/${list} lines)
      string(APPEND overrides "${lines}")
    endif()
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/packaging/lintian/${package} "${overrides}")
  install(FILES ${CMAKE_BINARY_DIR}/packaging/lintian/${package}
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides COMPONENT ${package})
endforeach()

# The Debian packages, one per component; scripts/package makes them from this build.
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_PACKAGE_NAME tagmeter)
set(CPACK_PACKAGE_VENDOR "Orvane GmbH")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "tagmeter maintainers <support@orvane.example>")
set(CPACK_DEBIAN_PACKAGE_RELEASE ${TAGMETER_DEBIAN_REVISION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Install with DESTDIR, so that install code sees the real prefix /usr (tarnet.pc).
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                                WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

foreach(package IN LISTS TAGMETER_PACKAGES)
  string(TOUPPER ${package} var)
  set(CPACK_DEBIAN_${var}_PACKAGE_NAME ${package})
endforeach()
# Earlier versions put everything into one package named tagmeter; its files move to the others.
set(before_split "tagmeter (<< ${TAGMETER_DEBIAN_VERSION})")
set(exact_library "libtarnet1 (= ${TAGMETER_DEBIAN_VERSION})")

set(CPACK_DEBIAN_LIBTARNET1_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBTARNET1_PACKAGE_BREAKS "${before_split}")
set(CPACK_DEBIAN_LIBTARNET1_PACKAGE_REPLACES "${before_split}")
set(CPACK_DEBIAN_LIBTARNET1_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/triggers)
set(CPACK_DEBIAN_LIBTARNET1_DESCRIPTION
    "bus protocol library for Tervik QRD500 RFID readers
Tarnet speaks the bus protocol of Tervik QRD500 UHF RFID readers over a serial
port, a TCP connection or a radio library: reader management, inventories, tag
memory access and a listener for transponder messages.
This package holds the shared library.")

set(CPACK_DEBIAN_LIBTARNET-DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_LIBTARNET-DEV_PACKAGE_DEPENDS "${exact_library}")
set(CPACK_DEBIAN_LIBTARNET-DEV_PACKAGE_BREAKS "${before_split}")
set(CPACK_DEBIAN_LIBTARNET-DEV_PACKAGE_REPLACES "${before_split}")
set(CPACK_DEBIAN_LIBTARNET-DEV_DESCRIPTION
    "bus protocol library for Tervik QRD500 RFID readers - development files
Tarnet speaks the bus protocol of Tervik QRD500 UHF RFID readers over a serial
port, a TCP connection or a radio library.
This package holds the C headers, the pkg-config file tarnet.pc, the CMake
package Tarnet (imported target Tarnet::Tarnet), the API reference and
example programs.")

set(CPACK_DEBIAN_TAGMETER_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_TAGMETER_PACKAGE_DEPENDS "${exact_library}")
# Metric-compatible faces for the Arial texts of the windows.
set(CPACK_DEBIAN_TAGMETER_PACKAGE_RECOMMENDS "fonts-liberation2")
set(CPACK_DEBIAN_TAGMETER_DESCRIPTION
    "evaluation tool for batteryless UHF RFID temperature-sensor tags
tagmeter finds a batteryless UHF RFID temperature-sensor tag through a reader
on a serial port, configures it for logging, runs temperature measurements and
reads the tag back into a report, showing every command and reply in a console
window.")

set(CPACK_DEBIAN_TAGMETER-CLI_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_TAGMETER-CLI_PACKAGE_DEPENDS "${exact_library}")
set(CPACK_DEBIAN_TAGMETER-CLI_PACKAGE_BREAKS "${before_split}")
set(CPACK_DEBIAN_TAGMETER-CLI_PACKAGE_REPLACES "${before_split}")
set(CPACK_DEBIAN_TAGMETER-CLI_DESCRIPTION
    "UHF RFID temperature-sensor tag evaluation from the command line
tagmeter-cli runs the workflows of tagmeter without a display: inventory, tag
configuration, single and periodic temperature measurements and the read-back
of the whole tag, with text, CSV or JSON output. It needs no graphical
toolkit, so test benches without a desktop can use it.")

set(CPACK_DEBIAN_TAGSIM_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_TAGSIM_PACKAGE_BREAKS "${before_split}")
set(CPACK_DEBIAN_TAGSIM_PACKAGE_REPLACES "${before_split}")
set(CPACK_DEBIAN_TAGSIM_DESCRIPTION
    "simulated UHF RFID readers with a temperature-sensor tag
tagsim simulates one of the readers tagmeter and Tarnet support, with a
batteryless temperature-sensor tag in its field, on a pseudo-terminal or a
loopback TCP port, so that the tools and the library can be tried without
hardware.")

set(CPACK_DEBIAN_PYTHON3-TARNET_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON3-TARNET_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_PYTHON3-TARNET_PACKAGE_DEPENDS "python3:any, libtarnet1 (>= ${TAGMETER_DEBIAN_VERSION})")
set(CPACK_DEBIAN_PYTHON3-TARNET_DESCRIPTION
    "Python module for the Tarnet RFID reader bus library
The module tarnet gives Python programs the C interface of Tarnet, the bus
protocol library for Tervik QRD500 UHF RFID readers.")
include(CPack)
