# The Debian packages: `cpack -G DEB` in the build folder makes
# sentello_<version>_<arch>.deb (the desktop program),
# sentello-agent_<version>_<arch>.deb (the headless agent, its systemd unit
# and the Prometheus examples; no Qt Widgets, no X) and
# sentello-icmp_<version>_<arch>.deb (the small program that alone may hold
# cap_net_raw, which both others use), all installing into /usr. Their
# library dependencies are read from the binaries by dpkg-shlibdeps (package
# dpkg-dev). Only sentello-icmp runs a maintainer script: its postinst gives
# that program, and it alone, cap_net_raw (with setcap, when present). No
# service is enabled on install.
set(SENTELLO_PACKAGE_MAINTAINER "Sentello <sentello@users.noreply.github.com>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sentello)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${SENTELLO_PACKAGE_MAINTAINER}")
# One package per install component (see CMAKE_INSTALL_DEFAULT_COMPONENT_NAME).
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL desktop agent icmp)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME sentello)
set(CPACK_DEBIAN_AGENT_PACKAGE_NAME sentello-agent)
set(CPACK_DEBIAN_ICMP_PACKAGE_NAME sentello-icmp)
# Each description: its package's summary on the first line, then the long
# text in plain lines, an empty line between paragraphs. CPack starts every
# long line with one blank and turns the empty line into " .", as Debian
# wants.
set(CPACK_DEBIAN_DESKTOP_DESCRIPTION
    "watch whether the machines of a local network answer ping
Sentello keeps a list of IPv4 addresses with a description each, checks
every machine when asked and then every few minutes, shows which answered
ICMP echo and how fast, and logs every change of state.

Its user interface is in French. It also analyses its log: every change
to an error and every return, one entry per event.")
set(CPACK_DEBIAN_AGENT_DESCRIPTION
    "Sentello's checks as a service, with metrics for Prometheus
sentello-agent checks the machines of a Sentello host list (ips.txt) every
few minutes without a display, logs every change of state to ips.log in the
same format as the desktop program, and serves its results to Prometheus.

It comes with a systemd unit template, one instance per network, and
example alert rules.")
set(CPACK_DEBIAN_ICMP_DESCRIPTION
    "Sentello's ICMP echo sender, the one part that opens a raw socket
sentello-icmp sends the ICMP echo requests of Sentello and of
sentello-agent and reports their answers to them through a pipe.

It alone is given cap_net_raw when installed, so that neither the desktop
program nor the agent ever holds a raw socket or a privilege.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The system's ping program is the probe means that needs no set-up; Qt's
# French translation gives its standard buttons; the desktop's opener shows
# the log. Qt's SQLite driver is a plugin, which no library names: the
# store of check results needs it.
set(SENTELLO_ICMP_DEPENDENCY "sentello-icmp (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DESKTOP_PACKAGE_DEPENDS
    "${SENTELLO_ICMP_DEPENDENCY}, iputils-ping, qt6-translations-l10n, libqt6sql6-sqlite")
set(CPACK_DEBIAN_DESKTOP_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_AGENT_PACKAGE_DEPENDS "${SENTELLO_ICMP_DEPENDENCY}, libqt6sql6-sqlite")
# setcap, for postinst to give sentello-icmp its capability.
set(CPACK_DEBIAN_ICMP_PACKAGE_RECOMMENDS "libcap2-bin")
set(SENTELLO_HELPER_INSTALLED
    "${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBEXECDIR}/sentello/sentello-icmp")
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/postinst.in ${CMAKE_BINARY_DIR}/debian/postinst
               @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
               GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_ICMP_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/debian/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
