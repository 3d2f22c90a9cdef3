# Where `cmake --install` puts things, under any prefix and DESTDIR: the program, the manual page,
# and the shell completions in the directories that bash-completion and zsh search on Debian.
include(GNUInstallDirs)

# man-db reads compressed pages, and Debian wants them so; -n keeps the result the same each time.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(BREVAKI_MAN_PAGE ${CMAKE_CURRENT_BINARY_DIR}/brevaki.1.gz)
add_custom_command(OUTPUT ${BREVAKI_MAN_PAGE}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/docs/brevaki.1 brevaki.1
  COMMAND ${GZIP_PROGRAM} -9 -n -f brevaki.1
  DEPENDS docs/brevaki.1
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
  VERBATIM)
add_custom_target(brevaki_man_page ALL DEPENDS ${BREVAKI_MAN_PAGE})

install(TARGETS brevaki RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${BREVAKI_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES completions/brevaki.bash
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions RENAME brevaki)
install(FILES completions/brevaki.zsh
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/zsh/vendor-completions RENAME _brevaki)
# The Ansible collection brevaki.ini, found through ANSIBLE_COLLECTIONS_PATH=<prefix>/share/brevaki/ansible.
install(DIRECTORY integrations/ansible/ansible_collections
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/brevaki/ansible
  PATTERN __pycache__ EXCLUDE)
# The Puppet module brevaki, found through --modulepath=<prefix>/share/brevaki/puppet.
install(DIRECTORY integrations/puppet/brevaki DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/brevaki/puppet)

# `cpack` (or `cmake --workflow --preset package`) builds brevaki_<version>_<arch>.deb and a
# .tar.gz of the same tree. The program is linked statically, so the package depends on nothing.
set(CPACK_PACKAGE_NAME brevaki)
set(CPACK_PACKAGE_VENDOR "brevaki")
set(CPACK_PACKAGE_CONTACT "brevaki maintainers <maintainers@brevaki.invalid>"
  CACHE STRING "Maintainer of the packages, \"Name <address>\"")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "read and edit INI configuration files from shell scripts")
# Debian shows the long description as it stands: lines of at most 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
  "brevaki sets, gets and deletes sections, parameters and list items of INI
files, or merges a second INI text into one, for shell scripts and
configuration-management tools. An edit changes only the lines it touches:
comments, blank lines, order, spacing, byte-order mark and line endings
survive. A file is written only when its text changed, atomically by default,
under an advisory lock. Values can be read as shell assignments that are safe
to eval, or as JSON.")
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "")
set(CPACK_ARCHIVE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME})
include(CPack)
