# Installation and the Debian package. Libraries go to <prefix>/lib so that tagmeter's RUNPATH
# ($ORIGIN/../lib) finds libTarnet.so in any prefix without environment variables.
set(CMAKE_INSTALL_LIBDIR lib CACHE PATH "Object code libraries" FORCE)
include(GNUInstallDirs)

if(TAGMETER_GUI)
  set_target_properties(tagmeter PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
  install(TARGETS tagmeter RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/tagmeter.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/tagmeter.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()
install(TARGETS Tarnet LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/busdriver/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tarnet
        FILES_MATCHING PATTERN "*.h")
configure_file(${PROJECT_SOURCE_DIR}/packaging/tarnet.pc.in ${CMAKE_BINARY_DIR}/tarnet.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/tarnet.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
install(FILES ${PROJECT_SOURCE_DIR}/docs/examples/tarnet-version.c DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
set_target_properties(tagmeter-cli PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
install(TARGETS tagmeter-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS tagsim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tagmeter)
set(CPACK_PACKAGE_VENDOR "Orvane GmbH")
set(CPACK_PACKAGE_CONTACT "tagmeter maintainers <support@orvane.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Evaluation tool for batteryless UHF RFID temperature-sensor tags")
set(CPACK_PACKAGE_DESCRIPTION "tagmeter finds a batteryless UHF RFID temperature-sensor tag through a reader on a
serial port, configures it for logging, runs temperature measurements and reads the tag back into a report;
tagmeter-cli runs the same workflows from the command line, without a display.
The package also holds libTarnet, a C library for the bus protocol of Tervik QRD500 readers, with its headers
and pkg-config file, and tagsim, a simulated reader for trying the tool without hardware.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
# Metric-compatible faces for the Arial texts of the windows.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation2")
include(CPack)
