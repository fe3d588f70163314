# Cross-compiling for 64-bit Windows with Debian's mingw-w64, the variant with POSIX threads
# (std::thread and std::mutex need it; the win32-threads variant has neither in g++ 12).
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# (scripts/build-windows does this.) Packages: g++-mingw-w64-x86-64-posix,
# gcc-mingw-w64-x86-64-posix, mingw-w64-x86-64-dev.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUILLON_MINGW_TRIPLE x86_64-w64-mingw32)
find_program(CMAKE_CXX_COMPILER NAMES ${QUILLON_MINGW_TRIPLE}-g++-posix REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${QUILLON_MINGW_TRIPLE}-gcc-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${QUILLON_MINGW_TRIPLE}-windres)
find_program(CMAKE_AR NAMES ${QUILLON_MINGW_TRIPLE}-gcc-ar-posix ${QUILLON_MINGW_TRIPLE}-ar)
find_program(CMAKE_RANLIB NAMES ${QUILLON_MINGW_TRIPLE}-gcc-ranlib-posix ${QUILLON_MINGW_TRIPLE}-ranlib)

# Headers and libraries from the mingw-w64 tree only; programs (the build's own tools)
# from the machine.
set(CMAKE_FIND_ROOT_PATH /usr/${QUILLON_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
