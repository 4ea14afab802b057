# -DSENTELLO_SANITIZE=ON builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and any report ends the program with an error
# (tools/test-sanitized.sh runs the whole suite that way).
option(SENTELLO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(SENTELLO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  add_library(sentello_sanitize_options OBJECT ${CMAKE_CURRENT_LIST_DIR}/sanitize_options.cpp)
  link_libraries(sentello_sanitize_options)
endif()
