# boot_version_resource(<target> <file description> <original file name>)
# Gives a program or DLL of the project a version resource: the numbers come
# from project(... VERSION x.y.z) of the top-level CMakeLists.txt, the maker,
# product and copyright from the variables below, the description and the
# original file name from the call. Texts must not hold double quotes.
#
#   boot_version_resource(mytool "What the tool does, in a few words" "mytool.exe")

set(BOOT_COMPANY "Vorn")
set(BOOT_PRODUCT "Vorn Teldar Bootstrap")
set(BOOT_COPYRIGHT "Copyright (C) Vorn. All rights reserved.")

function(boot_version_resource target description original_filename)
  if(description MATCHES "\"" OR original_filename MATCHES "\"")
    message(FATAL_ERROR "boot_version_resource(${target}): no double quotes in the texts")
  endif()
  set(BOOT_FILE_DESCRIPTION "${description}")
  set(BOOT_ORIGINAL_FILENAME "${original_filename}")
  get_filename_component(BOOT_INTERNAL_NAME "${original_filename}" NAME_WE)
  if(original_filename MATCHES "\\.[dD][lL][lL]$")
    set(BOOT_FILE_TYPE VFT_DLL)
  else()
    set(BOOT_FILE_TYPE VFT_APP)
  endif()
  set(tweak 0)
  if(NOT "${PROJECT_VERSION_TWEAK}" STREQUAL "")
    set(tweak ${PROJECT_VERSION_TWEAK})
  endif()
  set(BOOT_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},${tweak}")
  set(rc "${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc")
  configure_file("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/version.rc.in" "${rc}" @ONLY)
  target_sources(${target} PRIVATE "${rc}")
endfunction()
