cmake_minimum_required(VERSION 3.25)
# Has gjs parse every file of both forms of the GNOME Shell extension: the module form (GNOME 45
# and later) as modules, the `imports` form as scripts. Neither can run outside the Shell, so an
# import or a name that cannot be resolved is fine; a syntax error is not.
#   cmake -DLEGACY=<folder> -DMODULES=<folder> -DWORK=<scratch folder> -P CheckGnomeExtensionSyntax.cmake
find_program(GJS gjs)
if(NOT GJS)
  message(FATAL_ERROR "gjs is missing: scripts/install-deps.sh --gnome installs it")
endif()

# A parse failure as gjs reports it, for a module and for a script.
set(parse_failure "SyntaxError|Failed to parse")

function(parse file mode out)
  if(mode STREQUAL module)
    set(args -m "${file}")
  else()
    set(args "${file}")
  endif()
  execute_process(COMMAND ${GJS} ${args} RESULT_VARIABLE rc OUTPUT_VARIABLE text
    ERROR_VARIABLE text TIMEOUT 30)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# gjs must still tell a broken file apart, or every check below would pass.
file(MAKE_DIRECTORY "${WORK}")
file(WRITE "${WORK}/broken.js" "import Gio from 'gi://Gio';\nexport var x = ;\n")
parse("${WORK}/broken.js" module text)
if(NOT text MATCHES "${parse_failure}")
  message(FATAL_ERROR "gjs did not report the syntax error of a broken module:\n${text}")
endif()

set(bad "")
foreach(form legacy modules)
  if(form STREQUAL legacy)
    set(dir "${LEGACY}")
    set(mode script)
  else()
    set(dir "${MODULES}")
    set(mode module)
  endif()
  file(GLOB_RECURSE files "${dir}/*.js")
  if(NOT files)
    list(APPEND bad "no .js files in ${dir}")
  endif()
  foreach(f IN LISTS files)
    parse("${f}" ${mode} text)
    if(text MATCHES "${parse_failure}")
      list(APPEND bad "${f}:\n${text}")
    else()
      message(STATUS "parsed as ${mode}: ${f}")
    endif()
  endforeach()
endforeach()
if(bad)
  list(JOIN bad "\n" msg)
  message(FATAL_ERROR "${msg}")
endif()
