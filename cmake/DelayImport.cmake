# boot_delay_import(<target> <dll> <function>...)
#
# An interface library that links the named functions of <dll> as delay
# imports: the DLL is not in the program's import table and is loaded when one
# of them is first called. A run that shows no window never loads the window
# manager's DLLs, and their start-up cost is spared.
#
# The import library comes from dlltool, out of a .def file written here. On
# 32-bit x86 each name takes its stdcall decoration (BeginPaint@8) from the
# toolchain's own import library of the DLL; a name that DLL does not export on
# this architecture is left out (GetWindowLongPtrW is a macro there), and a
# call to a function not listed fails to link only if nothing else provides it,
# so scripts/check-imports.sh checks that the DLL stays out of the import
# table. The delay-load helper is the C runtime's (__delayLoadHelper2): it
# loads the DLL by its name, so only known DLLs, which the loader maps from
# the system folder whatever lies beside the program, may be named here.
function(boot_delay_import target dll)
  string(TOLOWER "${dll}" lower)
  string(REGEX REPLACE "\\.dll$" "" stem "${lower}")
  find_library(BOOT_IMPLIB_${stem} NAMES ${stem} REQUIRED NO_CACHE)
  execute_process(COMMAND ${CMAKE_NM} -g "${BOOT_IMPLIB_${stem}}" OUTPUT_VARIABLE symbols
                  RESULT_VARIABLE failed ERROR_QUIET)
  if(failed)
    message(FATAL_ERROR "${CMAKE_NM} cannot read ${BOOT_IMPLIB_${stem}}")
  endif()

  set(exports "")
  foreach(function IN LISTS ARGN)
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
      string(REGEX MATCH "__imp__${function}@[0-9]+" symbol "${symbols}")
      string(REGEX REPLACE "^__imp__" "" name "${symbol}")
    else()
      string(REGEX MATCH "__imp_${function}[\r\n]" symbol "${symbols}")
      set(name ${function})
    endif()
    if(symbol)
      string(APPEND exports "  ${name}\n")
    endif()
  endforeach()

  set(def "${CMAKE_CURRENT_BINARY_DIR}/${stem}-delay.def")
  set(lib "${CMAKE_CURRENT_BINARY_DIR}/lib${stem}-delay.a")
  file(CONFIGURE OUTPUT "${def}" CONTENT "LIBRARY ${dll}\nEXPORTS\n${exports}")
  set(decoration "")
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    # Link against BeginPaint@8, import the undecorated export.
    set(decoration --kill-at)
  endif()
  add_custom_command(OUTPUT "${lib}"
                     COMMAND ${CMAKE_DLLTOOL} --input-def "${def}" --dllname ${dll} ${decoration}
                             --output-delaylib "${lib}"
                     DEPENDS "${def}" VERBATIM)
  add_custom_target(${target}_lib DEPENDS "${lib}")
  add_library(${target} INTERFACE)
  add_dependencies(${target} ${target}_lib)
  target_link_libraries(${target} INTERFACE "${lib}")
endfunction()
