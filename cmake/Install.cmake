# Installation as a desktop program, and its Debian package.
#
#   <prefix>/lib/vlmassistant/     the programs, with the key libraries and the
#                                  proxy script evaluator beside
#                                  them (they are looked up in the program's
#                                  folder first)
#   <prefix>/bin/                  relative links to the programs
#   <prefix>/share/applications/   the desktop entry
#   <prefix>/share/icons/hicolor/  the icon (scalable, and PNG sizes when
#                                  rsvg-convert is installed)
#   <prefix>/share/vlmassistant/   the demonstration: its configuration document
#                                  (a template), server, root set-up, tour and
#                                  setup programs
#
# `cpack -G DEB` in the release build makes the package; its dependencies
# are the run-time Debian packages of the libraries the files link.
include(GNUInstallDirs)

set(VLM_PROGRAM_DIR lib/vlmassistant)
set(VLM_INSTALLED_PROGRAMS vlmctl)
if(TARGET VlmAssistant)
  list(PREPEND VLM_INSTALLED_PROGRAMS VlmAssistant)
endif()
install(TARGETS ${VLM_INSTALLED_PROGRAMS} RUNTIME DESTINATION ${VLM_PROGRAM_DIR})
# The proxy configuration script evaluator, looked for beside the programs.
install(TARGETS vlm-pac-eval RUNTIME DESTINATION ${VLM_PROGRAM_DIR})
foreach(key_library LgVlmDetect QZFORVLMRBK)
  if(TARGET ${key_library})
    install(TARGETS ${key_library} LIBRARY DESTINATION ${VLM_PROGRAM_DIR})
  endif()
endforeach()

# Relative links, so that an installed tree works wherever it is unpacked.
foreach(program IN LISTS VLM_INSTALLED_PROGRAMS)
  install(CODE "
    set(bin_dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(MAKE_DIRECTORY \"\${bin_dir}\")
    file(CREATE_LINK \"../${VLM_PROGRAM_DIR}/${program}\" \"\${bin_dir}/${program}\" SYMBOLIC)
    message(STATUS \"Installing: \${bin_dir}/${program} -> ../${VLM_PROGRAM_DIR}/${program}\")")
endforeach()

if(TARGET VlmAssistant)
  install(FILES ${PROJECT_SOURCE_DIR}/app/program/vlmassistant.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  set(icon_source ${PROJECT_SOURCE_DIR}/ui/page/images/icon.svg)
  install(FILES ${icon_source} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
          RENAME vlmassistant.svg)
  find_program(VLM_RSVG_CONVERT rsvg-convert)
  if(VLM_RSVG_CONVERT)
    foreach(size 32 48 64 128 256)
      set(png ${PROJECT_BINARY_DIR}/icons/${size}/vlmassistant.png)
      add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/icons/${size}
        COMMAND ${VLM_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${icon_source}
        DEPENDS ${icon_source} VERBATIM)
      list(APPEND icon_pngs ${png})
      install(FILES ${png}
              DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    endforeach()
    add_custom_target(vlm_icons ALL DEPENDS ${icon_pngs})
  endif()
endif()
set(VLM_DEMO_SOURCE ${PROJECT_SOURCE_DIR}/examples/demo)
install(FILES ${VLM_DEMO_SOURCE}/item.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/vlmassistant/demo)
install(PROGRAMS ${VLM_DEMO_SOURCE}/server.py ${VLM_DEMO_SOURCE}/prepare ${VLM_DEMO_SOURCE}/tour
        DESTINATION ${CMAKE_INSTALL_DATADIR}/vlmassistant/demo)
install(DIRECTORY ${VLM_DEMO_SOURCE}/installers/
        DESTINATION ${CMAKE_INSTALL_DATADIR}/vlmassistant/demo/installers
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                         WORLD_READ WORLD_EXECUTE)

set(CPACK_PACKAGE_NAME vlmassistant)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Velmora Bank")
set(CPACK_PACKAGE_CONTACT "Velmora Bank online-banking assistant team <assistant@velmorabank.com.cn>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Velmora Bank online-banking environment assistant")
set(CPACK_PACKAGE_DESCRIPTION
    "Inspects what the bank's web banking depends on (browser security settings, trusted sites, \
the hosts file, name resolution and reachability of the bank's servers, CA certificates, browser \
controls and USB-key drivers, security software, the customer's USB key and its certificate's \
expiry), shows the findings in one window and repairs what it can.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's page draws Chinese text.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-zenhei")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
include(CPack)
