# The Debian package: `cpack` in the build folder makes
# quorvel-client_<version>_amd64.deb. Paths below are relative to the root of
# the installed system (CPACK_PACKAGING_INSTALL_PREFIX "/"); `cmake --install
# build --prefix DIR` stages the same tree under DIR.

set(QUORVEL_PROGRAM_DIR opt/quorvel)
set(QUORVEL_SHARE_DIR usr/share)
set(QUORVEL_CLIENT_NAME "Quorvel Restaurant Management")
set(QUORVEL_CLIENT_NAME_ZH "Quorvel餐饮管理系统")
set(QUORVEL_PACKAGE_DIR ${CMAKE_BINARY_DIR}/packaging)
set(QUORVEL_PACKAGING_SOURCE ${PROJECT_SOURCE_DIR}/packaging)

configure_file(${QUORVEL_PACKAGING_SOURCE}/cn.quorvel.Client.desktop.in ${QUORVEL_PACKAGE_DIR}/cn.quorvel.Client.desktop @ONLY)
configure_file(${QUORVEL_PACKAGING_SOURCE}/cn.quorvel.Client.metainfo.xml.in
  ${QUORVEL_PACKAGE_DIR}/cn.quorvel.Client.metainfo.xml @ONLY)

# Icons drawn from the logo; manual pages and the changelog compressed as
# Debian wants them.
find_program(GZIP gzip REQUIRED)
set(QUORVEL_ICON_SIZES 16 32 48 64 128 256)
set(quorvel_package_outputs)
foreach(size ${QUORVEL_ICON_SIZES})
  set(png ${QUORVEL_PACKAGE_DIR}/icons/${size}/cn.quorvel.Client.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QUORVEL_PACKAGE_DIR}/icons/${size}
    COMMAND ${RSVG_CONVERT} --width=${size} --height=${size} --format=png --output=${png}
            ${PROJECT_SOURCE_DIR}/resources/logo.svg
    DEPENDS ${PROJECT_SOURCE_DIR}/resources/logo.svg VERBATIM)
  list(APPEND quorvel_package_outputs ${png})
  install(FILES ${png} DESTINATION ${QUORVEL_SHARE_DIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
foreach(name quorvel-client.1 quorvel-error.1 changelog)
  add_custom_command(OUTPUT ${QUORVEL_PACKAGE_DIR}/${name}.gz
    COMMAND ${GZIP} -9n -c ${QUORVEL_PACKAGING_SOURCE}/${name} > ${QUORVEL_PACKAGE_DIR}/${name}.gz
    DEPENDS ${QUORVEL_PACKAGING_SOURCE}/${name} VERBATIM)
  list(APPEND quorvel_package_outputs ${QUORVEL_PACKAGE_DIR}/${name}.gz)
endforeach()
add_custom_target(quorvel_package_files ALL DEPENDS ${quorvel_package_outputs})

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Programs side by side (the client finds its web-process extension and its
# code-signature checker beside itself), launchers on PATH.
install(TARGETS quorvel-client quorvel-error RUNTIME DESTINATION ${QUORVEL_PROGRAM_DIR})
install(TARGETS quorvel-renderer LIBRARY DESTINATION ${QUORVEL_PROGRAM_DIR}
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# The key Debian upgrade packages must be signed by.
install(FILES ${CMAKE_BINARY_DIR}/package-signer.gpg DESTINATION ${QUORVEL_PROGRAM_DIR}
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# Not beside the renderer: WebKit loads every library of that folder into
# every web process.
install(TARGETS quorvel-codesign LIBRARY DESTINATION ${QUORVEL_PROGRAM_DIR}/codesign
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
foreach(program quorvel-client quorvel-error)
  install(CODE "
    set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/usr/bin\")
    file(MAKE_DIRECTORY \"\${bin}\")
    file(CREATE_LINK /${QUORVEL_PROGRAM_DIR}/${program} \"\${bin}/${program}\" SYMBOLIC)")
endforeach()

install(FILES ${PROJECT_SOURCE_DIR}/resources/logo.svg DESTINATION ${QUORVEL_SHARE_DIR}/icons/hicolor/scalable/apps
  RENAME cn.quorvel.Client.svg)
install(FILES ${QUORVEL_PACKAGE_DIR}/cn.quorvel.Client.desktop DESTINATION ${QUORVEL_SHARE_DIR}/applications)
install(FILES ${QUORVEL_PACKAGE_DIR}/cn.quorvel.Client.metainfo.xml DESTINATION ${QUORVEL_SHARE_DIR}/metainfo)
install(FILES ${QUORVEL_PACKAGE_DIR}/quorvel-client.1.gz ${QUORVEL_PACKAGE_DIR}/quorvel-error.1.gz
  DESTINATION ${QUORVEL_SHARE_DIR}/man/man1)
install(FILES ${QUORVEL_PACKAGING_SOURCE}/copyright ${QUORVEL_PACKAGE_DIR}/changelog.gz
  DESTINATION ${QUORVEL_SHARE_DIR}/doc/quorvel-client)
install(FILES ${QUORVEL_PACKAGING_SOURCE}/lintian-overrides DESTINATION ${QUORVEL_SHARE_DIR}/lintian/overrides
  RENAME quorvel-client)
# The install-failure notice's own icons and metadata.
install(FILES ${QUORVEL_ERROR_DIR}/icons/cn.quorvel.Error.svg DESTINATION ${QUORVEL_SHARE_DIR}/icons/hicolor/scalable/apps)
foreach(size 16 32 48 128)
  install(FILES ${QUORVEL_ERROR_DIR}/icons/cn.quorvel.Error-${size}.png
    DESTINATION ${QUORVEL_SHARE_DIR}/icons/hicolor/${size}x${size}/apps RENAME cn.quorvel.Error.png)
endforeach()
install(FILES ${QUORVEL_ERROR_BINARY_DIR}/cn.quorvel.Error.desktop DESTINATION ${QUORVEL_SHARE_DIR}/applications)
install(FILES ${QUORVEL_ERROR_BINARY_DIR}/cn.quorvel.Error.metainfo.xml DESTINATION ${QUORVEL_SHARE_DIR}/metainfo)
# Shipped for administrators; the package enables nothing by itself.
install(FILES ${QUORVEL_PACKAGING_SOURCE}/firewalld/quorvel-client.xml DESTINATION usr/lib/firewalld/services)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvel-client)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quorvel Software Co., Ltd.")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop client of the Quorvel restaurant-management service")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Opens the Quorvel restaurant-management web service in one window and lets
its pages reach the desktop: caller numbers from a caller-ID box on the shop
network (UDP port 53526), upgrade downloads and exports, and the desktop's
default browser. Includes the install-failure notice quorvel-error.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# No comma in the name: Debian reads one as a list of contacts.
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Quorvel Software <support@quorvel.cn>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${QUORVEL_OFFICIAL_SITE_URL})
# The engine, GTK, OpenSSL (the checker module's) and the rest from the
# programs' and modules' own links; the font for the Chinese texts by name.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${QUORVEL_PACKAGING_SOURCE}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_STRIP_FILES TRUE)
include(CPack)
