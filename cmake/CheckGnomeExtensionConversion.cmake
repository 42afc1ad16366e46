cmake_minimum_required(VERSION 3.25)
# The module conversion of the GNOME Shell extension: the real source converts, with the shapes
# GNOME 45 needs and no `imports` left; a file that uses `imports` in another way is refused.
#   cmake -DSRC=<extension source> -DCONVERTER=<script> -DWORK=<scratch folder> -P ...
file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND ${CMAKE_COMMAND} -DSRC=${SRC} -DDST=${WORK}/modules -P ${CONVERTER}
  RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the extension's source did not convert:\n${err}")
endif()

file(READ "${WORK}/modules/extension.js" main)
file(READ "${WORK}/modules/metadata.json" metadata)
foreach(expected
    "export default class KestroExtension extends Extension {"
    "import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';")
  string(FIND "${main}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "extension.js lacks \"${expected}\":\n${main}")
  endif()
endforeach()
if(main MATCHES "function init")
  message(FATAL_ERROR "extension.js keeps init():\n${main}")
endif()
if(NOT metadata MATCHES "\"shell-version\": \\[\"45\"" OR metadata MATCHES "\"43\"")
  message(FATAL_ERROR "metadata.json names the wrong Shell versions:\n${metadata}")
endif()
file(GLOB converted "${WORK}/modules/*.js")
foreach(f IN LISTS converted)
  file(READ "${f}" text)
  if(text MATCHES "imports\\.|getCurrentExtension")
    message(FATAL_ERROR "${f} still uses the `imports` form")
  endif()
endforeach()

# A form the conversion does not know stops it, naming the line.
file(MAKE_DIRECTORY "${WORK}/odd")
file(WRITE "${WORK}/odd/metadata.json" "{\"shell-version\": [\"43\"]}\n")
file(WRITE "${WORK}/odd/helper.js"
  "const Gio = imports.gi.Gio;\nfunction later() {\n    return imports.misc.util;\n}\n")
execute_process(COMMAND ${CMAKE_COMMAND} -DSRC=${WORK}/odd -DDST=${WORK}/odd-modules
  -P ${CONVERTER} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "helper\\.js:3:")
  message(FATAL_ERROR "a use of imports inside a function was not refused:\n${err}")
endif()
message(STATUS "conversion ok")
