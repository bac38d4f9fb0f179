# SPDX-License-Identifier: GPL-2.0-or-later
# Shows that where a line stands plays no part in a failure address: a copy
# of the source tree with a comment line added at the top of every file must
# give the README's list of failure addresses unchanged.
#
#   cmake -DSOURCE_DIR=<src> -DCOPY_DIR=<scratch> -DTOOL=<kestro-failure-addresses>
#         -DREADME=<README.md> -P failure_addresses_ignore_lines.cmake
cmake_minimum_required(VERSION 3.25)

foreach(required SOURCE_DIR COPY_DIR TOOL README)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<src> -DCOPY_DIR=<scratch> -DTOOL=<tool> -DREADME=<README.md> "
                        "-P failure_addresses_ignore_lines.cmake")
  endif()
endforeach()

file(REMOVE_RECURSE "${COPY_DIR}")
file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*")
foreach(source IN LISTS sources)
  file(READ "${SOURCE_DIR}/${source}" content)
  file(WRITE "${COPY_DIR}/${source}" "// A line added at the top moves every line of the file.\n${content}")
endforeach()
execute_process(COMMAND "${TOOL}" "${COPY_DIR}" --check "${README}" RESULT_VARIABLE status)
file(REMOVE_RECURSE "${COPY_DIR}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "a comment line at the top of every source file changed the failure addresses")
endif()
list(LENGTH sources count)
message("${count} files, each a line longer: every failure address as it was")
