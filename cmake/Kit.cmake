# The depot author's kit, installed from the native build
# (cmake --install build/native --prefix DIR) and packed by CPack
# (cpack in build/native) as bootstrap-kit-<version>-linux-x86_64.tar.gz:
#   bin/runtimepack                          the packer
#   bin/setupbrand                           brands a built setup.exe
#   bin/runtimestub-i686.exe                 the stubs, where the packer looks
#   bin/runtimestub-x86_64.exe                 for them (--arch picks one)
#   bin/depotcheck                           the checker from Linux: runs the
#                                              x86_64 checker under Wine
#   lib/bootstrap-kit/x86_64/depotcheck.exe  the checker the wrapper runs
#   lib/bootstrap-kit/i686/depotcheck.exe    the checker for any Windows, 32-bit too
#   share/bootstrap-kit/version              the kit's version, for the wrapper
#   share/doc/bootstrap-kit/README.md, docs/
# The Windows programs come from the mingw builds: scripts/build.sh builds
# them before the native build and names their folders here.
set(BOOT_I686_BUILD "${PROJECT_SOURCE_DIR}/build/i686" CACHE PATH "The i686 build whose programs the kit holds")
set(BOOT_X86_64_BUILD "${PROJECT_SOURCE_DIR}/build/x86_64" CACHE PATH "The x86_64 build whose programs the kit holds")

install(TARGETS runtimepack RUNTIME DESTINATION bin)
install(TARGETS setupbrand RUNTIME DESTINATION bin)
install(FILES ${BOOT_I686_BUILD}/runtimestub.exe DESTINATION bin RENAME runtimestub-i686.exe)
install(FILES ${BOOT_X86_64_BUILD}/runtimestub.exe DESTINATION bin RENAME runtimestub-x86_64.exe)
install(FILES ${BOOT_X86_64_BUILD}/depotcheck.exe DESTINATION lib/bootstrap-kit/x86_64)
install(FILES ${BOOT_I686_BUILD}/depotcheck.exe DESTINATION lib/bootstrap-kit/i686)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/depotcheck.sh DESTINATION bin RENAME depotcheck)
file(WRITE ${CMAKE_BINARY_DIR}/kit-version "${PROJECT_VERSION}\n")
install(FILES ${CMAKE_BINARY_DIR}/kit-version DESTINATION share/bootstrap-kit RENAME version)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION share/doc/bootstrap-kit)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION share/doc/bootstrap-kit/docs)

string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" kit_platform)
set(CPACK_GENERATOR TGZ)
set(CPACK_PACKAGE_NAME bootstrap-kit)
set(CPACK_PACKAGE_VENDOR "Vorn Teldar")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME "bootstrap-kit-${PROJECT_VERSION}-${kit_platform}")
set(CPACK_STRIP_FILES ON)
include(CPack)
