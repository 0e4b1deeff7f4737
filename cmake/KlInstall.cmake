# The installed layout, as the FHS and the freedesktop conventions have it:
# the application in bin/, the programs it starts in libexec/kolmarinth/, the
# window module (a loadable library) in lib/kolmarinth/, the resources in
# share/kolmarinth/, the menu entry, the icons at each size of the hicolor
# theme, the AppStream file and the manual page. The application finds its
# parts there by the place of its executable (platform/files/ProgramFolders.h);
# nothing is looked up in the build tree. `cmake --install` and CPack's
# Debian package install the same files.
include(GNUInstallDirs)

set(KL_INSTALL_NAME kolmarinth)
set(KL_APPSTREAM_ID com.kolmarinth.Kolmarinth)
set(kl_dist "${PROJECT_SOURCE_DIR}/dist/linux")

install(TARGETS kolmarinth RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(TARGETS kolmarinth_desktop RUNTIME DESTINATION "${CMAKE_INSTALL_LIBEXECDIR}/${KL_INSTALL_NAME}")
install(TARGETS kl_qt_view_module LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}/${KL_INSTALL_NAME}")
if(KL_WEB_ENGINE)
  install(TARGETS kl_qt_web_module LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}/${KL_INSTALL_NAME}")
endif()
install(DIRECTORY "${PROJECT_SOURCE_DIR}/app/resources/"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/${KL_INSTALL_NAME}")
install(FILES "${kl_dist}/${KL_APPSTREAM_ID}.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${kl_dist}/${KL_APPSTREAM_ID}.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
install(FILES "${kl_dist}/${KL_INSTALL_NAME}.1" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

# The icon: the application's own picture, scalable and drawn at the sizes
# desktops ask the hicolor theme for. Drawn at install time, so that a build
# needs no SVG renderer.
set(kl_icon_svg "${PROJECT_SOURCE_DIR}/platform/application/qt/pictures/ApplicationIcon.svg")
set(kl_icons "${CMAKE_INSTALL_DATADIR}/icons/hicolor")
install(FILES "${kl_icon_svg}" DESTINATION "${kl_icons}/scalable/apps"
        RENAME "${KL_INSTALL_NAME}.svg")
foreach(size 16 22 24 32 48 64 128 256 512)
  install(CODE "
    set(folder \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${kl_icons}/${size}x${size}/apps\")
    find_program(kl_rsvg_convert rsvg-convert)
    if(NOT kl_rsvg_convert)
      message(FATAL_ERROR \"rsvg-convert is missing: bash scripts/setup.sh installs it\")
    endif()
    file(MAKE_DIRECTORY \"\${folder}\")
    message(STATUS \"Drawing: \${folder}/${KL_INSTALL_NAME}.png\")
    execute_process(COMMAND \"\${kl_rsvg_convert}\" -w ${size} -h ${size}
                            -o \"\${folder}/${KL_INSTALL_NAME}.png\" \"${kl_icon_svg}\"
                    RESULT_VARIABLE drawn)
    if(NOT drawn EQUAL 0)
      message(FATAL_ERROR \"the ${size} px icon could not be drawn\")
    endif()
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${folder}/${KL_INSTALL_NAME}.png\")
  ")
endforeach()

# The Debian package of the same files below /usr, its library dependencies
# found by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${KL_INSTALL_NAME})
set(CPACK_PACKAGE_VERSION 10.0.41404)
set(CPACK_PACKAGE_CONTACT "Kolmarinth developers <developers@kolmarinth.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Remote support, remote control and meetings")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at first use, so not found among the programs' needed libraries.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libtheora0")
include(CPack)
