# Shared by both toolchain files. The -posix compilers are required: with the
# win32 thread model GCC 12 has no std::mutex and GoogleTest does not build.
set(CMAKE_C_COMPILER ${MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Link the C++ runtime and winpthread statically: the exe must need no DLL
# besides Windows' own.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# CTest and test discovery run the .exe files through Wine, by way of
# scripts/wine-test.sh, which starts a program again only where Wine failed to
# start it, and says so.
find_program(WINE64_LOADER NAMES wine64 wine PATHS /usr/lib/wine /usr/bin)
if(WINE64_LOADER)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-test.sh ${WINE64_LOADER})
endif()
