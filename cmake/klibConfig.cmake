# find_package(klib) gives the static library as klib::klib, with its include folder and what it
# links (zlib; the Windows system libraries).
include(CMakeFindDependencyMacro)
if(WIN32)
  set(ZLIB_USE_STATIC_LIBS ON)   # the library's own build links zlib statically on Windows
endif()
find_dependency(ZLIB)
include(${CMAKE_CURRENT_LIST_DIR}/klibTargets.cmake)
