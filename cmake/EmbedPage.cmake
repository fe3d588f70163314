# cmake -DOUTPUT=FILE.cpp -DPAGE=FOLDER -P EmbedPage.cmake: the station's page files as
# string literals in a C++ file (station/PageAssets.h), made at build time, so that the
# program serves them from its own memory.
set(assets "index.html|/|text/html"
           "station.css|/station.css|text/css"
           "station.js|/station.js|text/javascript")
set(body "// Made by cmake/EmbedPage.cmake from station/page/: not to be edited.\n#include \"station/PageAssets.h\"\n\nnamespace quillon::station {\n\nconst std::vector<PageAsset>& PageAssets()\n{\n    static const std::vector<PageAsset> assets{\n")
foreach(asset IN LISTS assets)
  string(REPLACE "|" ";" parts "${asset}")
  list(GET parts 0 file)
  list(GET parts 1 path)
  list(GET parts 2 type)
  file(READ ${PAGE}/${file} content)
  if(content MATCHES "\\)quillonpage\"")
    message(FATAL_ERROR "${file} holds the literal's closing delimiter")
  endif()
  # In pieces: a compiler may bound one literal's length.
  set(pieces "")
  string(LENGTH "${content}" length)
  set(at 0)
  while(at LESS length)
    string(SUBSTRING "${content}" ${at} 8000 piece)
    string(APPEND pieces "R\"quillonpage(${piece})quillonpage\"\n")
    math(EXPR at "${at} + 8000")
  endwhile()
  string(APPEND body "        {\"${path}\", \"${type}\",\n${pieces}},\n")
endforeach()
string(APPEND body "    };\n    return assets;\n}\n\n}  // namespace quillon::station\n")
file(WRITE ${OUTPUT}.new "${body}")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
