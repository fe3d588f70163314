# A program of this build as this machine runs it. Natively that is the program itself; in
# a cross build (cmake/aarch64-linux-gnu.cmake) a script of the program's name in the build's
# emulated/ folder that runs it under the toolchain's emulator (qemu-user), so that what
# starts programs by their path (help2man, for the manual pages; the end-to-end tests, whose
# programs' folder is then emulated/) starts the foreign program as it would the native one.
# The script execs the emulator, which keeps the script's process: a signal sent to it
# reaches the program.
set(QUILLON_RUNNABLE_BIN ${CMAKE_BINARY_DIR}/emulated)

function(quillon_runnable target out)
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(${out} $<TARGET_FILE:${target}> PARENT_SCOPE)
    return()
  endif()
  set(script ${QUILLON_RUNNABLE_BIN}/${target})
  get_property(made GLOBAL PROPERTY quillon_runnable_${target})
  if(NOT made)
    string(JOIN " " emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
    file(GENERATE OUTPUT ${script}
         CONTENT "#!/bin/sh\nexec ${emulator} \"$<TARGET_FILE:${target}>\" \"$@\"\n"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    set_property(GLOBAL PROPERTY quillon_runnable_${target} TRUE)
  endif()
  set(${out} ${script} PARENT_SCOPE)
endfunction()

# In a cross build, SCRIPT (in emulated/) runs its command with QUILLON_BIN_DIR naming a
# folder of its own that every user may enter, holding copies of the given programs and
# scripts of their names that run them under the emulator, and removes the folder after
# it. For a test that runs a program as another user (setpriv, as nobody): natively the
# kernel opens the program while setpriv still holds root's capabilities, but qemu opens
# it only after the exec, as that user, who may not enter the build folder (a clone under
# /root: "cannot open ...: Permission denied").
function(quillon_runnable_copies script)
  string(JOIN " " emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
  set(copies "")
  foreach(target IN LISTS ARGN)
    string(APPEND copies "cp \"$<TARGET_FILE:${target}>\" \"$folder/${target}.program\"\n"
           "printf '#!/bin/sh\\nexec ${emulator} \"%s\" \"$@\"\\n' \"$folder/${target}.program\" >\"$folder/${target}\"\n"
           "chmod 755 \"$folder/${target}.program\" \"$folder/${target}\"\n")
  endforeach()
  file(GENERATE OUTPUT ${QUILLON_RUNNABLE_BIN}/${script}
       CONTENT "#!/bin/sh\nset -eu\nfolder=$(mktemp -d \"\${TMPDIR:-/tmp}/quillon-programs-XXXXXX\")\n\
trap 'rm -rf \"$folder\"' EXIT\nchmod 755 \"$folder\"\n${copies}status=0\n\
QUILLON_BIN_DIR=$folder \"$@\" || status=$?\nexit \"$status\"\n"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endfunction()
