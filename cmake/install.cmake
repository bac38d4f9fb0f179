# SPDX-License-Identifier: GPL-2.0-or-later
# What `cmake --install` puts where (the Debian package installs the same):
#   bin/                          kestro, kestro-convert, kestro-msgview
#   share/man/man1/               kestro.1, kestro-convert.1, kestro-msgview.1
#   share/man/man5/               kestro.conf.5
#   share/doc/kestro/             README.md, architecture.md
#   share/doc/kestro/examples/    node/ (the example node directory), crashmail.prefs, kestro.cron,
#                                 kestro.service, kestro.timer
include(GNUInstallDirs)

install(TARGETS kestro kestro-convert kestro-msgview RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES man/kestro.1 man/kestro-convert.1 man/kestro-msgview.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES man/kestro.conf.5 DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)

install(FILES README.md docs/architecture.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The example node is installed as the repository holds it, CR LF line ends
# and the empty NETMAIL/1.msg included.
install(DIRECTORY examples/node DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(FILES examples/scheduling/crashmail.prefs
              examples/scheduling/kestro.cron
              examples/scheduling/kestro.service
              examples/scheduling/kestro.timer
              examples/scheduling/kestro-report.service
              examples/scheduling/kestro-report.timer
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
