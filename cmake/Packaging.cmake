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

# Debian's hardening for the packaged program: full RELRO with bind-now,
# _FORTIFY_SOURCE, the stack protector and the format checks, as
# dpkg-buildflags gives them with every hardening feature on. Only those
# flags are taken (what it gives with hardening on, less what it gives with it
# off): optimisation stays the build type's. The sanitizer builds keep their
# own flags.
if(CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT WASTRIX_SANITIZE AND NOT WASTRIX_FUZZ)
  set(WASTRIX_HARDENING_DEFAULT ON)
else()
  set(WASTRIX_HARDENING_DEFAULT OFF)
endif()
option(WASTRIX_HARDENING "Build the program with Debian's hardening flags (dpkg-buildflags)"
       ${WASTRIX_HARDENING_DEFAULT})
function(wastrix_hardening_flags kind result)
  foreach(features +all -all)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=${features} dpkg-buildflags --get ${kind}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "WASTRIX_HARDENING needs dpkg-buildflags (dpkg-dev)")
    endif()
    separate_arguments(flags${features} UNIX_COMMAND "${flags}")
  endforeach()
  list(REMOVE_ITEM flags+all ${flags-all})
  set(${result} ${flags+all} PARENT_SCOPE)
endfunction()
if(WASTRIX_HARDENING)
  wastrix_hardening_flags(CPPFLAGS hardening_cpp)
  wastrix_hardening_flags(CXXFLAGS hardening_cxx)
  wastrix_hardening_flags(LDFLAGS hardening_ld)
  message(STATUS "Hardening: ${hardening_cpp} ${hardening_cxx} ${hardening_ld}")
  foreach(target Wastrix ${WASTRIX_ALL_LIBRARIES})
    target_compile_options(${target} PRIVATE ${hardening_cpp} ${hardening_cxx})
  endforeach()
  target_link_options(Wastrix PRIVATE ${hardening_ld})
endif()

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
# Debian's documents of the package: the copyright in its machine-readable
# format, the changelog and the manual page, these two compressed as Debian
# wants them (gzip -9, no name or time inside, so equal builds give equal
# files).
set(WASTRIX_PACKAGE_DOCS ${CMAKE_CURRENT_BINARY_DIR}/package-docs)
set(compressed)
foreach(doc changelog Wastrix.1)
  add_custom_command(
    OUTPUT ${WASTRIX_PACKAGE_DOCS}/${doc}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${WASTRIX_PACKAGE_DOCS}
    COMMAND sh -c "gzip -9 -n -c \"$1\" > \"$2\"" sh ${PROJECT_SOURCE_DIR}/cmake/${doc}
            ${WASTRIX_PACKAGE_DOCS}/${doc}.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/cmake/${doc}
    VERBATIM)
  list(APPEND compressed ${WASTRIX_PACKAGE_DOCS}/${doc}.gz)
endforeach()
add_custom_target(wastrix_package_docs DEPENDS ${compressed})
add_dependencies(Wastrix wastrix_package_docs)
set(WASTRIX_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/wastrix)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/copyright ${WASTRIX_PACKAGE_DOCS}/changelog.gz
        DESTINATION ${WASTRIX_DOC_DIR})
install(FILES ${WASTRIX_PACKAGE_DOCS}/Wastrix.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME wastrix)
set(CPACK_PACKAGE_VENDOR "Vid Arividur")
# The Maintainer field of the Debian package.
set(CPACK_PACKAGE_CONTACT "Vid Arividur <wastrix@vidarividur.pl>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ewidencja odpadów i BDO / waste records and the BDO register")
file(READ ${PROJECT_SOURCE_DIR}/cmake/package-description.txt CPACK_DEBIAN_PACKAGE_DESCRIPTION)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# SQL Server connections go through the FreeTDS ODBC driver; Qt's own texts
# (standard buttons, file dialogs) in Polish come with Qt's translations;
# printouts are opened through xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "tdsodbc, qt6-translations-l10n, xdg-utils")
include(CPack)
