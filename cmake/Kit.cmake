# The depot author's kit, installed from the native build
# (cmake --install build/native --prefix DIR), made into the release archive
# and the Debian package by scripts/release.sh, and packed by CPack (cpack in
# build/native) as bootstrap-kit-<version>-linux-x86_64.tar.gz:
#   bin/runtimepack                          the packer
#   bin/setupbrand                           brands a built setup.exe
#   bin/runtimestub-i686.exe                 the stubs, where the packer looks
#   bin/runtimestub-x86_64.exe                 for them (--arch picks one)
#   bin/depotcheck                           the checker from Linux: runs the
#                                              x86_64 checker under Wine
#   bin/bootstrap-sign                       the signing script (scripts/sign.sh)
#   lib/bootstrap-kit/<arch>/setup.exe       the Bootstrap of each build (i686 ships)
#   lib/bootstrap-kit/<arch>/depotcheck.exe  the checker (the wrapper runs x86_64's)
#   lib/bootstrap-kit/<arch>/runtimepack.exe the packer for Windows
#   share/bootstrap-kit/version              the kit's version, for the scripts
#   share/bootstrap-kit/sample/depot/        the sample depot's files, with the
#                                              x86_64 stand-in launcher
#   share/bootstrap-kit/sample/runtime/      the sample runtime
#   share/doc/bootstrap-kit/README.md, docs/
#   share/man/man1/<tool>.1                  the kit reference (docs/kit/)
# The Windows programs come from the mingw builds: scripts/build.sh builds
# them before the native build and names their folders here.
set(BOOT_I686_BUILD "${PROJECT_SOURCE_DIR}/build/i686" CACHE PATH "The i686 build whose programs the kit holds")
set(BOOT_X86_64_BUILD "${PROJECT_SOURCE_DIR}/build/x86_64" CACHE PATH "The x86_64 build whose programs the kit holds")

install(TARGETS runtimepack RUNTIME DESTINATION bin)
install(TARGETS setupbrand RUNTIME DESTINATION bin)
install(FILES ${BOOT_I686_BUILD}/runtimestub.exe DESTINATION bin RENAME runtimestub-i686.exe)
install(FILES ${BOOT_X86_64_BUILD}/runtimestub.exe DESTINATION bin RENAME runtimestub-x86_64.exe)
foreach(arch_build IN ITEMS "i686;${BOOT_I686_BUILD}" "x86_64;${BOOT_X86_64_BUILD}")
  list(GET arch_build 0 arch)
  list(GET arch_build 1 arch_dir)
  install(FILES ${arch_dir}/setup.exe ${arch_dir}/depotcheck.exe ${arch_dir}/runtimepack.exe
          DESTINATION lib/bootstrap-kit/${arch})
endforeach()
install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/depotcheck.sh DESTINATION bin RENAME depotcheck)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/sign.sh DESTINATION bin RENAME bootstrap-sign)
file(WRITE ${CMAKE_BINARY_DIR}/kit-version "${PROJECT_VERSION}\n")
install(FILES ${CMAKE_BINARY_DIR}/kit-version DESTINATION share/bootstrap-kit RENAME version)

# The sample: the depot's own files with the stand-in launcher of the build
# that runs under this machine's Wine, and the runtime with the empty folder
# git does not keep.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/sample/depot/ DESTINATION share/bootstrap-kit/sample/depot)
install(FILES ${BOOT_X86_64_BUILD}/launcherstub.exe DESTINATION share/bootstrap-kit/sample/depot/launcher
        RENAME launcher.exe)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/sample/runtime/ DESTINATION share/bootstrap-kit/sample/runtime)
install(DIRECTORY DESTINATION share/bootstrap-kit/sample/runtime/lib/ext)

install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION share/doc/bootstrap-kit)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION share/doc/bootstrap-kit/docs)

# The kit reference as man pages, one per installed tool, made from its page
# in docs/kit/ by go-md2man (scripts/setup.sh installs it).
find_program(BOOT_GO_MD2MAN go-md2man)
set(man_tools runtimepack depotcheck bootstrap-sign setupbrand)
if(BOOT_GO_MD2MAN)
  set(man_pages)
  foreach(tool IN LISTS man_tools)
    set(page ${CMAKE_BINARY_DIR}/man/${tool}.1)
    add_custom_command(OUTPUT ${page}
      COMMAND ${CMAKE_COMMAND} -DMD2MAN=${BOOT_GO_MD2MAN} -DIN=${PROJECT_SOURCE_DIR}/docs/kit/${tool}.md
              -DOUT=${page} -DVERSION=${PROJECT_VERSION} -P ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
      DEPENDS ${PROJECT_SOURCE_DIR}/docs/kit/${tool}.md ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
      COMMENT "Man page ${tool}(1)")
    list(APPEND man_pages ${page})
  endforeach()
  add_custom_target(man_pages ALL DEPENDS ${man_pages})
  install(FILES ${man_pages} DESTINATION share/man/man1)
else()
  message(WARNING "go-md2man is missing: the kit has no man pages (bash scripts/setup.sh installs it)")
endif()

string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" kit_platform)
set(CPACK_GENERATOR TGZ)
set(CPACK_PACKAGE_NAME bootstrap-kit)
set(CPACK_PACKAGE_VENDOR "Vorn Teldar")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME "bootstrap-kit-${PROJECT_VERSION}-${kit_platform}")
set(CPACK_STRIP_FILES ON)

# The Debian package of the same kit (cpack -G DEB, as scripts/release.sh
# runs it), under /usr. Its dependencies are what the tools need: the
# packer's libraries (found by dpkg-shlibdeps), Wine's 64-bit loader and
# server for the checker, osslsigncode for the signing script. 32-bit Wine is
# needed only for a trial unpack of a 32-bit package, so it is a
# recommendation.
set(CPACK_DEBIAN_PACKAGE_NAME bootstrap-kit)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Vorn Teldar release engineering <release@vorn.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "wine64, wine, osslsigncode")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "wine32")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Kit for making setup depots of the Vorn Teldar Bootstrap")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "setup.exe of both builds (i686 ships, x86_64 for trying under Wine), the
runtime packer runtimepack with its stubs, the depot checker depotcheck (run
under Wine), the signing script bootstrap-sign, the sample depot, the guides
and the kit's man pages.")
include(CPack)
