# The Debian packages: `cpack -G DEB` in the build folder makes
# sentello_<version>_<arch>.deb (the desktop program) and
# sentello-agent_<version>_<arch>.deb (the headless agent, its systemd unit
# and the Prometheus examples; no Qt Widgets, no X), both installing into
# /usr. Their library dependencies are read from the binaries by
# dpkg-shlibdeps (package dpkg-dev). They grant no capability and run no
# maintainer script: no service is enabled on install.
set(SENTELLO_PACKAGE_MAINTAINER "Sentello <sentello@users.noreply.github.com>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sentello)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${SENTELLO_PACKAGE_MAINTAINER}")
# One package per install component (see CMAKE_INSTALL_DEFAULT_COMPONENT_NAME).
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL desktop agent)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME sentello)
set(CPACK_DEBIAN_AGENT_PACKAGE_NAME sentello-agent)
# Each description's first line is its package's summary.
set(CPACK_DEBIAN_DESKTOP_DESCRIPTION
    "watch whether the machines of a local network answer ping
 Sentello keeps a list of IPv4 addresses with a description each, checks
 every machine when asked and then every few minutes, shows which answered
 ICMP echo and how fast, and logs every change of state. Its user interface
 is in French.")
set(CPACK_DEBIAN_AGENT_DESCRIPTION
    "Sentello's checks as a service, with metrics for Prometheus
 sentello-agent checks the machines of a Sentello host list (ips.txt) every
 few minutes without a display, logs every change of state to ips.log in the
 same format as the desktop program, and serves its results to Prometheus.
 It comes with a systemd unit template, one instance per network, and
 example alert rules.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The system's ping program is the probe means that needs no set-up; Qt's
# French translation gives its standard buttons; the desktop's opener shows
# the log.
set(CPACK_DEBIAN_DESKTOP_PACKAGE_DEPENDS "iputils-ping, qt6-translations-l10n")
set(CPACK_DEBIAN_DESKTOP_PACKAGE_RECOMMENDS "xdg-utils")
# The agent needs nothing beyond its libraries: it sends with an ICMP socket.
include(CPack)
