# Install rules and the Debian package (`cpack -G DEB`): the layout of a Debian desktop program.
#
#   bin/calvorn
#   share/calvorn/{skin,DefaultData,Font}     run-time data, found from bin/ as ../share/calvorn
#   share/applications/, share/metainfo/      menu entry and AppStream metadata
#   share/icons/hicolor/*/apps/               icon (scalable and PNG sizes)
#   share/man/man1/calvorn.1.gz               manual page
#   share/doc/calvorn/                        copyright and changelog
#   lib/udev/rules.d/60-calvorn.rules         hidraw access for the user at the seat
include(GNUInstallDirs)

# The desktop entry, AppStream component and icon are named after this ID, and the window
# announces it (Wayland's app ID), so a desktop ties the running window to its menu entry.
set(CALVORN_APP_ID "org.calvorn.Calvorn")
set(CALVORN_UDEV_RULES_DIR "lib/udev/rules.d" CACHE STRING
  "Where the udev rule goes: relative to the install prefix, or absolute (/lib/udev/rules.d for the Debian package)")
# Folders created by the install are 0755 whatever the umask of the machine that builds.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

target_compile_definitions(calvorn PRIVATE CALVORN_APP_ID="${CALVORN_APP_ID}")

set(calvorn_packaging ${PROJECT_SOURCE_DIR}/packaging)
set(calvorn_datadir ${CMAKE_INSTALL_DATADIR}/calvorn)

install(TARGETS calvorn RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/skin ${PROJECT_SOURCE_DIR}/DefaultData
  DESTINATION ${calvorn_datadir})

# Font/: the program loads its private fonts from here. Of them, Debian ships the Thai face
# (fonts-noto-core, a dependency of the package); it is linked, not copied. The others are
# left out and the system's fontconfig covers their scripts.
install(CODE [[
  set(font_dir "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/calvorn/Font")
  set(font_target "/usr/share/fonts/truetype/noto/NotoSansThai-Regular.ttf")
  if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(font_target "../../fonts/truetype/noto/NotoSansThai-Regular.ttf")
  endif()
  file(MAKE_DIRECTORY "${font_dir}")
  message(STATUS "Installing: ${font_dir}/NotoSansThai-Regular.ttf -> ${font_target}")
  file(CREATE_LINK "${font_target}" "${font_dir}/NotoSansThai-Regular.ttf" SYMBOLIC)
]])

install(FILES ${calvorn_packaging}/${CALVORN_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${calvorn_packaging}/${CALVORN_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${calvorn_packaging}/icons/calvorn.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${CALVORN_APP_ID}.svg)
foreach(size 16 24 32 48 64 128 256)
  install(FILES ${calvorn_packaging}/icons/png/calvorn-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME ${CALVORN_APP_ID}.png)
endforeach()
install(FILES ${calvorn_packaging}/60-calvorn.rules DESTINATION ${CALVORN_UDEV_RULES_DIR})

# The manual page and the Debian changelog are installed gzip-compressed without a time stamp
# (gzip -9n), as Debian requires, so that the same sources give the same package.
set(calvorn_gz_files)
foreach(pair "calvorn.1|calvorn.1.gz" "debian/changelog|changelog.Debian.gz")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 source)
  list(GET pair 1 output)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
    COMMAND sh -c "gzip -9n -c \"$0\" > \"$1\"" ${calvorn_packaging}/${source}
      ${CMAKE_BINARY_DIR}/packaging/${output}
    DEPENDS ${calvorn_packaging}/${source}
    COMMENT "gzip ${source}" VERBATIM)
  list(APPEND calvorn_gz_files ${CMAKE_BINARY_DIR}/packaging/${output})
endforeach()
add_custom_target(calvorn_packaging_files ALL DEPENDS ${calvorn_gz_files})
install(FILES ${CMAKE_BINARY_DIR}/packaging/calvorn.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${calvorn_packaging}/debian/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package. Library dependencies come from dpkg-shlibdeps; the rest are named here:
# the Noto Sans face the layouts ask for (with the Thai face linked from Font/) and the CJK
# faces fontconfig falls back to for the Chinese, Japanese and Korean interface languages,
# Wayland support for Qt, and Qt's SVG icon engine for the scalable icon.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME calvorn)
set(CPACK_PACKAGE_VENDOR "The Calvorn developers")
set(CPACK_PACKAGE_CONTACT "Calvorn developers <dev@calvorn.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://calvorn.org/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-core, fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, libqt6svg6")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configuration suite for USB gaming keyboards")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Calvorn sets up what the firmware of a USB gaming keyboard does: lighting
effects with a live on-screen preview, per-key colours, key assignments,
recorded macros, keyboard options and profiles. Every change is sent to the
keyboard, so it keeps working the same way without Calvorn running.

The package installs a udev rule that lets the user at the seat open the
supported keyboards through hidraw, and applies it at once.")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${calvorn_packaging}/debian/postinst ${calvorn_packaging}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
