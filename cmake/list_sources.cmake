# Writes the files a platform builds in some library folders, one path from
# the source root per line, by the rule the build uses (platform_sources.cmake).
#   cmake -DSENTELLO_PLATFORM=windows -DFOLDERS="icmp;core" -DOUT=files.txt -P cmake/list_sources.cmake
include("${CMAKE_CURRENT_LIST_DIR}/platform_sources.cmake")
if(NOT FOLDERS OR NOT OUT)
  message(FATAL_ERROR "usage: cmake -DSENTELLO_PLATFORM=unix|windows -DFOLDERS=a;b -DOUT=file -P ${CMAKE_CURRENT_LIST_FILE}")
endif()
set(lines "")
foreach(folder IN LISTS FOLDERS)
  sentello_sources(files "${folder}")
  foreach(file IN LISTS files)
    file(RELATIVE_PATH name "${SENTELLO_SOURCE_ROOT}" "${file}")
    string(APPEND lines "${name}\n")
  endforeach()
endforeach()
file(WRITE "${OUT}" "${lines}")
