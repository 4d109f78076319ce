# Doxygen copies its own jquery.js into every HTML tree, though pages with static menus and sections never
# call it; Debian wants no embedded copy of a packaged script library. Removes the file and the pages' tag
# that loads it.
#   cmake -DHTML=<html folder> -P StripScripts.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE ${HTML}/jquery.js)
file(GLOB pages ${HTML}/*.html)
foreach(page IN LISTS pages)
  file(READ ${page} text)
  string(REPLACE "<script type=\"text/javascript\" src=\"jquery.js\"></script>\n" "" stripped "${text}")
  if(NOT stripped STREQUAL text)
    file(WRITE ${page} "${stripped}")
  endif()
endforeach()
