# The Debian package zorvik_<version>_amd64.deb, made by CPack's DEB
# generator from what the install rules install (scripts/package.sh runs it
# on a Release build). The version is project()'s, the one the programs
# print; Depends comes from dpkg-shlibdeps on the binaries.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zorvik)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(ZORVIK_MAINTAINER "zorvik maintainers <maintainers@zorvik.invalid>" CACHE STRING
    "The Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZORVIK_MAINTAINER}")
set(CPACK_PACKAGE_CONTACT "${ZORVIK_MAINTAINER}")
# The libraries the binaries load, with the versions their symbols need;
# nothing of the build or the tests.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The editors are hosts of the add-in and editors for the replies, not
# needed to run the programs: Suggests, which apt does not install by default.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "neovim, vim")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
file(READ ${CMAKE_CURRENT_LIST_DIR}/description.txt CPACK_DEBIAN_PACKAGE_DESCRIPTION)
string(STRIP "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}" CPACK_DEBIAN_PACKAGE_DESCRIPTION)
# Debian's layout, applied to the staged files: manual pages and the
# changelog gzip'd.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb_stage.cmake)
# (CPack hands the script the CPACK_ variables only.)
set(CPACK_ZORVIK_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})

# The changelog's newest entry is the version being packaged.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/changelog zorvik_changelog_head LIMIT_COUNT 1)
if(NOT zorvik_changelog_head MATCHES "^zorvik \\(${PROJECT_VERSION}\\) ")
  message(WARNING "packaging/changelog has no entry for ${PROJECT_VERSION} at its top")
endif()

install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
include(CPack)
