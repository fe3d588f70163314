# Cross-compiling for Debian's arm64 (64-bit ARM Linux) with Debian's cross compiler:
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DQUILLON_WINDOW=OFF
# (scripts/build-arm64 does this.) Packages: g++-aarch64-linux-gnu, and the arm64
# libraries the programs and tests link, installed beside the machine's own through
# Debian's multiarch (nettle-dev:arm64, libgtest-dev:arm64; scripts/install-deps). The
# programs run here under qemu-user (qemu-aarch64), which needs no binfmt registration.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(QUILLON_CROSS_TRIPLE aarch64-linux-gnu)
find_program(CMAKE_CXX_COMPILER NAMES ${QUILLON_CROSS_TRIPLE}-g++ REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${QUILLON_CROSS_TRIPLE}-gcc REQUIRED)
# Where Debian's multiarch puts the arm64 libraries and their CMake and pkg-config files.
set(CMAKE_LIBRARY_ARCHITECTURE ${QUILLON_CROSS_TRIPLE})

# The programs built here run under qemu-user, with the cross compiler's C library as
# their root (-L): ctest runs the tests so, and gtest_discover_tests lists them so.
find_program(QUILLON_QEMU NAMES qemu-aarch64 qemu-aarch64-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${QUILLON_QEMU} -L /usr/${QUILLON_CROSS_TRIPLE})

# No find root: the arm64 libraries are the machine's own multiarch ones
# (/usr/lib/aarch64-linux-gnu, found through CMAKE_LIBRARY_ARCHITECTURE), and the headers
# and arch-independent CMake files are in /usr, which the cross compiler searches after its
# own (/usr/include/aarch64-linux-gnu, /usr/include).
# pkg-config (nettle) reads the arm64 libraries' files only.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${QUILLON_CROSS_TRIPLE}/pkgconfig:/usr/share/pkgconfig)
