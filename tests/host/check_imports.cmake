# Fails when a Windows DLL imports from any DLL but the system's own: a
# runtime left dynamic (libstdc++-6.dll, libgcc_s_seh-1.dll,
# libwinpthread-1.dll) would have to ship beside the plug-in.
#   cmake -DLIBRARY=path/to/lib.dll -DOBJDUMP=objdump -P check_imports.cmake
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/ReadObjdump.cmake)
orvik_read_objdump(-p headers)
string(REGEX MATCHALL "DLL Name: [^\r\n]+" entries "${headers}")
if(NOT entries)
  message(FATAL_ERROR "no import table found in ${LIBRARY}")
endif()
# Part of every Windows installation: the kernel, the system C runtime, and
# the API sets that stand for the universal C runtime.
set(system_dll "^(kernel32|msvcrt|ucrtbase|api-ms-win-[a-z0-9-]+)\\.dll$")
set(imports "")
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "^DLL Name: " "" name "${entry}")
  string(STRIP "${name}" name)
  list(APPEND imports ${name})
  string(TOLOWER "${name}" lower)
  if(NOT lower MATCHES "${system_dll}")
    message(FATAL_ERROR "${LIBRARY} imports ${name}, which is not a system DLL (imports: ${imports})")
  endif()
endforeach()
message(STATUS "imports only system DLLs: ${imports}")
