# The examples, their helper header and the CMake project that builds them against the installed library.
include(GNUInstallDirs)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/tarnet-example.h ${CMAKE_CURRENT_LIST_DIR}/tarnet-version.c
              ${CMAKE_CURRENT_LIST_DIR}/tarnet-version-tcp.c ${CMAKE_CURRENT_LIST_DIR}/tarnet-blocks.c
              ${CMAKE_CURRENT_LIST_DIR}/tarnet-listener.c ${CMAKE_CURRENT_LIST_DIR}/CMakeLists.txt
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/libtarnet-dev/examples COMPONENT libtarnet-dev)
