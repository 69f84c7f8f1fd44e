# Fails when a file of the core folders includes a Qt header: windows and Qt code belong under
# ui/. Included while configuring (CORE_ROOT and CORE_FOLDERS set by the caller), or run as a
# script: cmake -DCORE_ROOT=DIR -DCORE_FOLDERS=a;b -P core_has_no_qt.cmake
set(rescan CONFIGURE_DEPENDS)
if(CMAKE_SCRIPT_MODE_FILE)
  set(rescan "")
endif()
foreach(dir IN LISTS CORE_FOLDERS)
  file(GLOB files ${rescan} "${CORE_ROOT}/${dir}/*.cpp" "${CORE_ROOT}/${dir}/*.h")
  foreach(file IN LISTS files)
    file(STRINGS ${file} qt_includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](Qt[A-Za-z]*/)?Q[A-Za-z]+")
    if(qt_includes)
      message(FATAL_ERROR "${file} includes a Qt header; windows and Qt code belong under ui/")
    endif()
  endforeach()
endforeach()
