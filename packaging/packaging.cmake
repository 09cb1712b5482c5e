# What `make package` installs and how CPack wraps it into a .deb. Only the `app` component is
# packaged: tests, benchmarks and the local test network never reach a user's machine.
set(OVREL_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})

# Icons for every size a menu, dock or switcher asks for, all rendered from the one logo.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(OVREL_ICON_SIZES 16 22 24 32 48 64 128 256 512)
set(OVREL_ICONS "")
foreach(size IN LISTS OVREL_ICON_SIZES)
  set(dir ${CMAKE_BINARY_DIR}/icons/${size}x${size}/apps)
  set(png ${dir}/${OVREL_APP_ID}.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${RSVG_CONVERT} --width=${size} --height=${size} --keep-aspect-ratio --output=${png}
            ${CMAKE_SOURCE_DIR}/ui/logo.svg
    DEPENDS ${CMAKE_SOURCE_DIR}/ui/logo.svg
    VERBATIM)
  list(APPEND OVREL_ICONS ${png})
endforeach()
add_custom_target(icons ALL DEPENDS ${OVREL_ICONS})

configure_file(${OVREL_PACKAGING_DIR}/${OVREL_APP_ID}.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/${OVREL_APP_ID}.metainfo.xml @ONLY)

install(TARGETS ovrel-desktop RUNTIME DESTINATION bin COMPONENT app)
install(FILES ${OVREL_PACKAGING_DIR}/README.resources RENAME README
        DESTINATION ${OVREL_RESOURCE_SUBDIR} COMPONENT app)
# Shipped empty: the node and mining programs come from elsewhere.
install(DIRECTORY DESTINATION ${OVREL_RESOURCE_SUBDIR}/bin COMPONENT app)
install(FILES ${OVREL_PACKAGING_DIR}/${OVREL_APP_ID}.desktop DESTINATION share/applications COMPONENT app)
install(FILES ${CMAKE_BINARY_DIR}/${OVREL_APP_ID}.metainfo.xml DESTINATION share/metainfo COMPONENT app)
install(DIRECTORY ${CMAKE_BINARY_DIR}/icons/ DESTINATION share/icons/hicolor COMPONENT app)
install(FILES ${CMAKE_SOURCE_DIR}/ui/logo.svg RENAME ${OVREL_APP_ID}.svg
        DESTINATION share/icons/hicolor/scalable/apps COMPONENT app)

# What Debian's policy asks of every package: the licence as a machine-readable copyright file,
# the changelog and a manual page, both compressed the reproducible way (no name, no time stamp).
find_program(HELP2MAN help2man REQUIRED)
find_program(GZIP gzip REQUIRED)
set(OVREL_DOC_DIR share/doc/ovrel-desktop)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
  COMMAND ${GZIP} -9nc ${OVREL_PACKAGING_DIR}/changelog > ${CMAKE_BINARY_DIR}/changelog.gz
  DEPENDS ${OVREL_PACKAGING_DIR}/changelog)
# The manual page is the program's own --help, so the two never disagree.
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/ovrel-desktop.1.gz
  COMMAND ${HELP2MAN} --no-info --no-discard-stderr --section=1
          "--name=wallet, full node and miner for the Ovrel coin" --version-string=${PROJECT_VERSION}
          --output=${CMAKE_BINARY_DIR}/ovrel-desktop.1 $<TARGET_FILE:ovrel-desktop>
  COMMAND ${GZIP} -9nf ${CMAKE_BINARY_DIR}/ovrel-desktop.1
  DEPENDS ovrel-desktop
  VERBATIM)
add_custom_target(package_docs ALL DEPENDS ${CMAKE_BINARY_DIR}/changelog.gz ${CMAKE_BINARY_DIR}/ovrel-desktop.1.gz)
install(FILES ${OVREL_PACKAGING_DIR}/copyright DESTINATION ${OVREL_DOC_DIR} COMPONENT app)
install(FILES ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${OVREL_DOC_DIR} COMPONENT app)
install(FILES ${CMAKE_BINARY_DIR}/ovrel-desktop.1.gz DESTINATION share/man/man1 COMPONENT app)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ovrel-desktop)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The OVREL developers")
set(CPACK_PACKAGE_CONTACT "The OVREL developers <desktop@ovrel.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "wallet, full node and miner for the Ovrel coin")
set(CPACK_PACKAGE_DESCRIPTION
"OVREL Desktop keeps a self-custodial Ovrel wallet, a managed full node, solo,
ASIC-bridge and pool mining, and an AI-mining worker together in one window.
Keys are stored encrypted and transactions are signed on this machine.
.
The node and mining programs are installed separately into
/usr/lib/ovrel-desktop/bin.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL app)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_NAME ovrel-desktop)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The OVREL developers <desktop@ovrel.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://ovrel.org)
# Dependencies are what the executable actually links, as dpkg-shlibdeps finds them, and libcurl,
# which it opens by name on its first HTTP exchange (CURLOPT_PROTOCOLS_STR needs 7.85).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4 (>= 7.85.0)")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
