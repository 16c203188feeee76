# Installation and the Debian package.
#
# `cmake --install` places the program, its desktop entry and its icon and
# nothing else: everything the program writes goes to the user's folders, as
# its folder under /usr is not the user's to write. `cpack` (or "make
# package") wraps the same files into a .deb.

include(GNUInstallDirs)

# The desktop entry's id and the icon's name; the program file keeps its own
# name, as the names of the files it keeps derive from it.
set(WASTRIX_DESKTOP_ID wastrix)

# Folders the installation makes are 0755 whatever the umask of the one who
# builds the package.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# Installing copies what was built; "make package" and the tests build first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# The program names itself after its desktop entry.
target_compile_definitions(Wastrix PRIVATE WASTRIX_DESKTOP_ID="${WASTRIX_DESKTOP_ID}")
# Only the libraries the program calls become the package's dependencies
# (Qt's link interface brings some it never uses).
target_link_options(Wastrix PRIVATE "LINKER:--as-needed")

install(TARGETS Wastrix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/cmake/wastrix.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
        RENAME ${WASTRIX_DESKTOP_ID}.desktop)
# The program's own icon: the logo drawn as vectors, and its 128-pixel
# picture for desktops that take no SVG.
install(FILES ${PROJECT_SOURCE_DIR}/ui/logo/VYX_LOGO.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${WASTRIX_DESKTOP_ID}.svg)
install(FILES ${PROJECT_SOURCE_DIR}/ui/logo/VYX_LOGO_128.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps
        RENAME ${WASTRIX_DESKTOP_ID}.png)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME wastrix)
set(CPACK_PACKAGE_VENDOR "Vid Arividur")
set(CPACK_PACKAGE_CONTACT "Vid Arividur" CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ewidencja odpadów i BDO / waste records and the BDO register")
file(READ ${PROJECT_SOURCE_DIR}/cmake/package-description.txt CPACK_DEBIAN_PACKAGE_DESCRIPTION)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# SQL Server connections go through the FreeTDS ODBC driver; Qt's own texts
# (standard buttons, file dialogs) in Polish come with Qt's translations.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "tdsodbc, qt6-translations-l10n")
include(CPack)
