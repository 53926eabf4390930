# The depot author's kit, installed from the native build
# (cmake --install build/native --prefix DIR), made into the release archive
# and the Debian package by scripts/release.sh, and packed by CPack (cpack in
# build/native) as bootstrap-kit-<version>-linux-x86_64.tar.gz:
#   bin/runtimepack                          the packer
#   bin/setupbrand                           brands a built setup.exe
#   bin/depotcheck                           the checker from Linux: runs the
#                                              x86_64 checker under Wine
#   bin/bootstrap-sign                       the signing script (scripts/sign.sh)
#   bin/bootstrap-guest                      the 32-bit guest (scripts/guest.sh)
#   lib/bootstrap-kit/<arch>/setup.exe       the Bootstrap of each build (i686 ships)
#   lib/bootstrap-kit/<arch>/runtimestub.exe the packer's stubs, where it looks
#                                              for them (--arch picks one)
#   lib/bootstrap-kit/<arch>/depotcheck.exe  the checker (the wrapper runs x86_64's)
#   lib/bootstrap-kit/<arch>/runtimepack.exe the packer for Windows
#   share/bootstrap-kit/version              the kit's version, for the scripts
#   share/bootstrap-kit/sample/depot/        the sample depot's files, with the
#                                              x86_64 stand-in launcher
#   share/bootstrap-kit/sample/runtime/      the sample runtime
#   share/doc/bootstrap-kit/README.md        the kit's README (kit/README.md)
#   share/doc/bootstrap-kit/copyright, changelog.gz
#   share/doc/bootstrap-kit/docs/            the guides and the kit reference,
#                                              without the source tree's pages
#   share/man/man1/<tool>.1.gz               the kit reference (docs/kit/)
# No text of the kit names a file of the source tree: the kit is used
# without it.
# The Windows programs come from the mingw builds: scripts/build.sh builds
# them before the native build and names their folders here.
set(BOOT_I686_BUILD "${PROJECT_SOURCE_DIR}/build/i686" CACHE PATH "The i686 build whose programs the kit holds")
set(BOOT_X86_64_BUILD "${PROJECT_SOURCE_DIR}/build/x86_64" CACHE PATH "The x86_64 build whose programs the kit holds")

install(TARGETS runtimepack RUNTIME DESTINATION bin)
install(TARGETS setupbrand RUNTIME DESTINATION bin)
foreach(arch_build IN ITEMS "i686;${BOOT_I686_BUILD}" "x86_64;${BOOT_X86_64_BUILD}")
  list(GET arch_build 0 arch)
  list(GET arch_build 1 arch_dir)
  install(FILES ${arch_dir}/setup.exe ${arch_dir}/runtimestub.exe ${arch_dir}/depotcheck.exe
                ${arch_dir}/runtimepack.exe DESTINATION lib/bootstrap-kit/${arch})
endforeach()
install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/depotcheck.sh DESTINATION bin RENAME depotcheck)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/sign.sh DESTINATION bin RENAME bootstrap-sign)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/guest.sh DESTINATION bin RENAME bootstrap-guest)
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

# The kit's own README, copyright and changelog (dated at the commit when
# SOURCE_DATE_EPOCH is set, as scripts/release.sh does). The developers'
# guide and the release script's page are about the source tree: not in the kit.
install(FILES ${PROJECT_SOURCE_DIR}/kit/README.md ${PROJECT_SOURCE_DIR}/kit/copyright
        DESTINATION share/doc/bootstrap-kit)
string(TIMESTAMP KIT_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${PROJECT_SOURCE_DIR}/kit/changelog.in ${CMAKE_BINARY_DIR}/kit-changelog @ONLY)
execute_process(COMMAND gzip -9nc ${CMAKE_BINARY_DIR}/kit-changelog OUTPUT_FILE ${CMAKE_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION share/doc/bootstrap-kit)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION share/doc/bootstrap-kit/docs
        PATTERN developers-guide.md EXCLUDE PATTERN release.sh.md EXCLUDE)

# The kit reference as man pages, one per installed tool, made from its page
# in docs/kit/ by go-md2man (scripts/setup.sh installs it).
find_program(BOOT_GO_MD2MAN go-md2man)
set(man_tools runtimepack depotcheck bootstrap-sign setupbrand bootstrap-guest)
if(BOOT_GO_MD2MAN)
  set(man_pages)
  foreach(tool IN LISTS man_tools)
    set(page ${CMAKE_BINARY_DIR}/man/${tool}.1.gz)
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
# bootstrap-guest's machine: the emulator and what it builds the guest with.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "wine32, qemu-system-x86, busybox-static, cpio, kmod, e2fsprogs, libz-mingw-w64")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Kit for making setup depots of the Vorn Teldar Bootstrap")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "setup.exe of both builds (i686 ships, x86_64 for trying under Wine), the
runtime packer runtimepack with its stubs, the depot checker depotcheck (run
under Wine), setupbrand, the signing script bootstrap-sign, the 32-bit guest
bootstrap-guest, the sample depot, the guides and the kit's man pages.")
include(CPack)
