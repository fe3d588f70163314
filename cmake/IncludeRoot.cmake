# quillon_include_root(TARGET PUBLIC|PRIVATE FOLDER...): the include root of TARGET, through
# which it, and with PUBLIC whatever links it, includes the headers of each FOLDER as they are
# spelled ("image/HexLoader.h") and nothing else of the source tree. The source tree itself is
# on no include path: a library sees its own folder's headers and those of the libraries it
# links, so that an include up the layers (of "app/TForm1.h" in image/) fails to compile.
#
# The root is a folder in the build tree, include/TARGET/, holding FOLDER with a link to each
# of the folder's headers: its subfolders are libraries of their own (platform/qt/ beside
# platform/, window/win32/ beside window/), left out. A header added or removed reconfigures
# the build (CONFIGURE_DEPENDS), which makes the links again.
function(quillon_include_root target visibility)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  file(REMOVE_RECURSE ${root})
  foreach(folder IN LISTS ARGN)
    file(MAKE_DIRECTORY ${root}/${folder})
    file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/${folder} ${CMAKE_SOURCE_DIR}/${folder}/*.h)
    foreach(header IN LISTS headers)
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder}/${header} ${root}/${folder}/${header} SYMBOLIC)
    endforeach()
  endforeach()
  target_include_directories(${target} ${visibility} $<BUILD_INTERFACE:${root}>)
endfunction()
