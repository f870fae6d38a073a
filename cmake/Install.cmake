# The install layout: the program in bin/, the helper programs it starts itself (nobody runs
# them by hand) in its private lib/murmelo with their libraries, off every user's PATH, its
# resources in share/murmelo (where Bundle finds them relative to the executable, and counts the
# copy as installed), the desktop entry and the icon.
include(GNUInstallDirs)

install(TARGETS murmelo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Our own diarisation tool, found in the private folder before any other.
if(TARGET murmelo-diarize)
  install(TARGETS murmelo-diarize RUNTIME DESTINATION lib/murmelo)
endif()
# The recognition server (scripts/whisper-server builds it), the diarisation tool and the
# corrector server: each only when the helpers' build folder holds one. The recognition server
# is already in the private library folder with its libraries (the build's bin/ has a link).
set(MURMELO_HELPER_BUILD_DIR ${CMAKE_BINARY_DIR} CACHE PATH
    "The build folder whose bin/ and lib/murmelo hold the helper programs that are installed")
foreach(helper fluidaudiocli corrector-server)
  install(PROGRAMS ${MURMELO_HELPER_BUILD_DIR}/bin/${helper} DESTINATION lib/murmelo OPTIONAL)
endforeach()
# Libraries for this program alone, in lib/murmelo whatever the system's library folder is
# called (the program and its tools look there by their own path): the recognition server's,
# and the transducer library with its inference runtime (scripts/setup installs them), which
# finds the runtime beside itself.
install(DIRECTORY ${MURMELO_HELPER_BUILD_DIR}/lib/murmelo/ DESTINATION lib/murmelo USE_SOURCE_PERMISSIONS OPTIONAL)
foreach(library libsherpa-onnx-c-api.so libonnxruntime.so)
  install(FILES ${MURMELO_SHERPA_RUNTIME_DIR}/${library} DESTINATION lib/murmelo OPTIONAL)
endforeach()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/ DESTINATION ${CMAKE_INSTALL_DATADIR}/murmelo)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/murmelo.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/com.local.murmelo.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The entry names the installed program by its full path (a prefix's bin/ need not be on the
# PATH of the desktop's launcher), known only when installing: a package is installed into a
# staging root with the prefix /usr.
install(CODE "set(MURMELO_DESKTOP_TEMPLATE \"${PROJECT_SOURCE_DIR}/packaging/com.local.murmelo.desktop.in\")
set(MURMELO_DESKTOP_DIR \"${CMAKE_INSTALL_DATADIR}/applications\")
set(MURMELO_DESKTOP_BIN \"${CMAKE_INSTALL_BINDIR}\")")
install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/InstallDesktopEntry.cmake)
