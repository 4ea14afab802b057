# The Debian package: `cpack -G DEB` in the build folder makes
# sentello_<version>_<arch>.deb, installing into /usr. Its library
# dependencies are read from the binary by dpkg-shlibdeps (package dpkg-dev).
# It grants no capability; see the README for the faster probe means.
set(SENTELLO_PACKAGE_MAINTAINER "Sentello <sentello@users.noreply.github.com>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sentello)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${SENTELLO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "watch whether the machines of a local network answer ping")
# The long description only: CPack puts the summary above it, starts every
# line with one blank and turns the empty line into " .", as Debian wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Sentello keeps a list of IPv4 addresses with a description each, checks
every machine when asked and then every few minutes, shows which answered
ICMP echo and how fast, and logs every change of state.

Its user interface is in French. It also analyses its log: every change
to an error and every return, one entry per event.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The system's ping program is the probe means that needs no set-up; Qt's
# French translation gives its standard buttons; the desktop's opener shows
# the log.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "iputils-ping, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
include(CPack)
