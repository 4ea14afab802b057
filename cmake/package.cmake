# The Debian package: `cpack -G DEB` in the build folder makes
# sentello_<version>_<arch>.deb, installing into /usr. Its library
# dependencies are read from the binary by dpkg-shlibdeps (package dpkg-dev).
# It installs sentello-icmp in its private program folder and, in postinst,
# gives that small program alone cap_net_raw (with setcap, when present).
set(SENTELLO_PACKAGE_MAINTAINER "Sentello <sentello@users.noreply.github.com>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sentello)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${SENTELLO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "watch whether the machines of a local network answer ping")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "watch whether the machines of a local network answer ping
 Sentello keeps a list of IPv4 addresses with a description each, checks
 every machine when asked and then every few minutes, shows which answered
 ICMP echo and how fast, and logs every change of state. Its user interface
 is in French.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The system's ping program is the probe means that needs no set-up; Qt's
# French translation gives its standard buttons; the desktop's opener shows
# the log.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "iputils-ping, qt6-translations-l10n")
# setcap, for postinst to give sentello-icmp its capability.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, libcap2-bin")
set(SENTELLO_HELPER_INSTALLED
    "${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBEXECDIR}/sentello/sentello-icmp")
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/postinst.in ${CMAKE_BINARY_DIR}/debian/postinst
               @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
               GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/debian/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
