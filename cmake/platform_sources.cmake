# Which files of the library folders each platform builds: Unix (Linux) or
# Windows. The build reads this file, and so does the Windows cross-compile
# check (tests/system/windows_probe_compiles.sh, through
# cmake/list_sources.cmake), so that the check compiles the very files a
# Windows build would.

# Unix only: programs started with posix_spawn and talked to over a socket
# pair (sentello-icmp, the ping program), POSIX and Linux sockets, Linux
# capabilities.
set(SENTELLO_UNIX_ONLY
  icmp/child_spawn.cpp icmp/child_spawn.h
  icmp/echo_worker.cpp icmp/echo_worker.h
  icmp/helper_means.cpp icmp/helper_means.h
  icmp/helper_process.cpp icmp/helper_process.h
  icmp/ping_program.cpp icmp/ping_program.h
  icmp/program_means.cpp icmp/program_means.h
  icmp/socket_means.cpp icmp/socket_means.h
  icmp/unix_probe.cpp icmp/unix_probe.h
  icmp/wire/datagram_socket.cpp icmp/wire/datagram_socket.h
  icmp/wire/helper_protocol.h
  icmp/wire/privileges.cpp
  icmp/wire/raw_socket.cpp icmp/wire/raw_socket.h
  icmp/wire/stamps.cpp icmp/wire/stamps.h
  icmp/wire/socket.cpp icmp/wire/socket.h
  resolve/ares_answer.cpp resolve/ares_answer.h
  resolve/ares_resolver.cpp resolve/ares_resolver.h)
# Windows only: the system's ICMP library, and no capability to drop.
set(SENTELLO_WINDOWS_ONLY
  icmp/windows_echo.cpp icmp/windows_echo.h
  icmp/windows_probe.cpp
  resolve/windows_resolver.cpp
  icmp/wire/privileges_none.cpp)

if(NOT DEFINED SENTELLO_PLATFORM)
  if(WIN32)
    set(SENTELLO_PLATFORM windows)
  else()
    set(SENTELLO_PLATFORM unix)
  endif()
endif()
get_filename_component(SENTELLO_SOURCE_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
# A name left behind by a renamed file would quietly put that file on the
# wrong platform.
foreach(file IN LISTS SENTELLO_UNIX_ONLY SENTELLO_WINDOWS_ONLY)
  if(NOT EXISTS "${SENTELLO_SOURCE_ROOT}/${file}")
    message(FATAL_ERROR "cmake/platform_sources.cmake names ${file}, which is not there")
  endif()
endforeach()

# sentello_sources(<variable> <folder>): the .cpp and .h files of <folder>
# (from the source root, subfolders left out) that SENTELLO_PLATFORM builds,
# as absolute paths.
function(sentello_sources variable folder)
  set(depends CONFIGURE_DEPENDS)
  if(CMAKE_SCRIPT_MODE_FILE)
    set(depends)
  endif()
  file(GLOB files RELATIVE "${SENTELLO_SOURCE_ROOT}" ${depends}
       "${SENTELLO_SOURCE_ROOT}/${folder}/*.cpp" "${SENTELLO_SOURCE_ROOT}/${folder}/*.h")
  if(SENTELLO_PLATFORM STREQUAL "windows")
    set(other ${SENTELLO_UNIX_ONLY})
  elseif(SENTELLO_PLATFORM STREQUAL "unix")
    set(other ${SENTELLO_WINDOWS_ONLY})
  else()
    message(FATAL_ERROR "unknown platform '${SENTELLO_PLATFORM}' (unix or windows)")
  endif()
  if(other)
    list(REMOVE_ITEM files ${other})
  endif()
  list(SORT files)
  list(TRANSFORM files PREPEND "${SENTELLO_SOURCE_ROOT}/")
  set(${variable} ${files} PARENT_SCOPE)
endfunction()
