# SPDX-License-Identifier: GPL-2.0-or-later
# Checks that every #include "folder/..." in a source tree reaches only the
# folder itself or a layer below it. The linker cannot see an arrow that runs
# through a header alone; this check can.
#
#   cmake -DSOURCE_DIR=<src> -DLAYERS=<include_layers.txt> -P check_includes.cmake
#
# LAYERS is written when the project is configured (src/CMakeLists.txt), one
# row per folder: "folder: the folders below it", taken from the layers' own
# target_link_libraries, so the check and the build cannot disagree. A
# program's folder is programs/<name>; no row allows another folder to
# include from a program.
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED SOURCE_DIR OR NOT DEFINED LAYERS)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<src> -DLAYERS=<include_layers.txt> -P check_includes.cmake")
endif()

get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
file(STRINGS "${LAYERS}" rows)
set(known "")
foreach(row IN LISTS rows)
  if(NOT row MATCHES "^([a-z_/]+):(.*)$")
    message(FATAL_ERROR "${LAYERS}: cannot read the row '${row}'")
  endif()
  set(folder "${CMAKE_MATCH_1}")
  separate_arguments(below UNIX_COMMAND "${CMAKE_MATCH_2}")
  set(allowed_${folder} ${folder} ${below})
  list(APPEND known ${folder})
endforeach()

set(wrong 0)
file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cc")
list(SORT sources)
# The folder a path in src/ belongs to: its first part, or programs/<name>.
function(folder_of path result)
  string(REGEX MATCH "^programs/[^/]+/" program "${path}")
  if(program)
    string(REGEX REPLACE "/$" "" folder "${program}")
  else()
    string(REGEX MATCH "^[^/]+" folder "${path}")
  endif()
  set(${result} "${folder}" PARENT_SCOPE)
endfunction()

foreach(source IN LISTS sources)
  folder_of("${source}" folder)
  if(NOT folder IN_LIST known)
    message("${source}: the folder '${folder}' is no layer of src/CMakeLists.txt")
    math(EXPR wrong "${wrong} + 1")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(include IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" target "${include}")
    if(NOT target MATCHES "^([^/]+)/")
      message("${source}: includes \"${target}\", which names no folder")
      math(EXPR wrong "${wrong} + 1")
      continue()
    endif()
    folder_of("${target}" included)
    if(NOT included IN_LIST allowed_${folder})
      list(JOIN allowed_${folder} ", " may)
      message("${source}: includes \"${target}\"; ${folder} may include only from: ${may}")
      math(EXPR wrong "${wrong} + 1")
    endif()
  endforeach()
endforeach()

if(wrong GREATER 0)
  message(FATAL_ERROR "${wrong} include(s) run up or sideways between the layers")
endif()
list(LENGTH sources count)
message("${count} files: every include keeps to the layers")
