# Fails when an include runs up the layers: a core folder into ui/, or a UI folder into one
# above it or beside it, so that no include circle can span two folders. INCLUDE_ROOT is the
# tree, INCLUDE_RULES a list of FOLDER:FORBIDDEN,FORBIDDEN... (folders relative to the tree).
# Included while configuring (both set by the caller), or run as a script:
# cmake -DINCLUDE_ROOT=DIR "-DINCLUDE_RULES=a:b,c;d:e" -P includes_go_down.cmake
set(rescan CONFIGURE_DEPENDS)
if(CMAKE_SCRIPT_MODE_FILE)
  set(rescan "")
endif()
foreach(rule IN LISTS INCLUDE_RULES)
  string(REPLACE ":" ";" parts "${rule}")
  list(GET parts 0 dir)
  list(GET parts 1 forbidden)
  string(REPLACE "," "|" forbidden "${forbidden}")
  file(GLOB files ${rescan} "${INCLUDE_ROOT}/${dir}/*.cpp" "${INCLUDE_ROOT}/${dir}/*.h")
  foreach(file IN LISTS files)
    file(STRINGS ${file} upward REGEX "^[ \t]*#[ \t]*include[ \t]*\"(${forbidden})/")
    if(upward)
      list(GET upward 0 first)
      string(STRIP "${first}" first)
      message(FATAL_ERROR "${file}: ${first} runs up from ${dir}; pass what it needs down instead")
    endif()
  endforeach()
endforeach()
