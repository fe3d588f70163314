# quillon_windows_resources(TARGET DESCRIPTION [WINDOW]): the program's resources on
# Windows, compiled with windres: a version (Explorer's properties, the installer's list of
# programs) and, for the window, its icon and its manifest.
enable_language(RC)

function(quillon_windows_resources target description)
  # Windows' versions have four numbers: 0.1 is 0.1.0.0.
  string(REPLACE "." ";" parts "${PROJECT_VERSION}.0.0.0")
  list(SUBLIST parts 0 4 parts)
  string(JOIN "," QUILLON_WINDOWS_VERSION_COMMAS ${parts})
  string(JOIN "." QUILLON_WINDOWS_VERSION ${parts})
  set(QUILLON_PROGRAM ${target})
  set(QUILLON_DESCRIPTION ${description})
  set(QUILLON_WINDOW_RESOURCES "")
  set(folder ${CMAKE_SOURCE_DIR}/packaging/windows)
  if(ARGN STREQUAL "WINDOW")
    configure_file(${folder}/quillon-tool.manifest ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest @ONLY)
    # 1: the program's icon (window/win32/ToolWindow.cpp loads it by that number); 24, the
    # manifest's type, with 1, the manifest of a program.
    set(QUILLON_WINDOW_RESOURCES "1 ICON \"${folder}/quillon-tool.ico\"\n1 24 \"${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest\"")
  endif()
  configure_file(${folder}/program.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}.rc PROPERTIES OBJECT_DEPENDS
                              "${folder}/quillon-tool.ico;${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest")
endfunction()
