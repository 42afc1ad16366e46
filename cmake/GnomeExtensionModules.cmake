cmake_minimum_required(VERSION 3.25)
# Turns Kestro's GNOME Shell extension from the form GNOME 43 and 44 load (`imports`) into the
# form GNOME 45 and later load (ES modules), so that one source serves both.
#   cmake -DSRC=<extension folder> -DDST=<output folder> -P GnomeExtensionModules.cmake
#
# The source keeps to a few shapes, and this is what each becomes:
#   const Name = imports.gi.Name;                 import Name from 'gi://Name';
#   const { A, B } = imports.gi;                  import A from 'gi://A'; import B from 'gi://B';
#   const Main = imports.ui.main;                 import * as Main from
#                                                   'resource:///org/gnome/shell/ui/main.js';
#   (any imports.ui.<x> or imports.misc.<x> the same way, under ui/ or misc/)
#   const ExtensionUtils = imports.misc.extensionUtils;
#                                                 import {Extension} from
#                                                   'resource:///org/gnome/shell/extensions/extension.js';
#   const Me = ExtensionUtils.getCurrentExtension();
#                                                 const Me = an object whose `dir` and `path` are
#                                                   the extension's, looked up when used (GNOME
#                                                   45 knows the extension only once it is built)
#   const Local = Me.imports.local;               import * as Local from './local.js';
#   var Name = ... (at the start of a line)       export var Name = ...
#   class KestroExtension {  (extension.js)       export default class KestroExtension
#                                                   extends Extension {
#     constructor() {        (in that class)        constructor(metadata) { super(metadata);
#   function init() { return new KestroExtension(); }
#                            (extension.js)       dropped: GNOME 45 builds the default export
#   "shell-version": [...]   (metadata.json)      the versions that load modules
# Any other use of `imports`, `ExtensionUtils` or `Me` (but `Me.dir` and `Me.path`) stops the
# build with the file and line: it would load on one form and fail on the other.
if(NOT SRC OR NOT DST)
  message(FATAL_ERROR "usage: cmake -DSRC=<folder> -DDST=<folder> -P ${CMAKE_CURRENT_LIST_FILE}")
endif()

set(module_versions "\"45\", \"46\", \"47\", \"48\", \"49\"")
set(me_object "const Me = {\n    get dir() { return Extension.lookupByURL(import.meta.url).dir; },\n    get path() { return Extension.lookupByURL(import.meta.url).path; },\n};")
set(id "[A-Za-z_$][A-Za-z0-9_$]*")

file(REMOVE_RECURSE "${DST}")
file(MAKE_DIRECTORY "${DST}")
file(GLOB_RECURSE entries RELATIVE "${SRC}" "${SRC}/*")
set(problems "")

foreach(entry IN LISTS entries)
  get_filename_component(dir "${DST}/${entry}" DIRECTORY)
  file(MAKE_DIRECTORY "${dir}")
  if(entry STREQUAL "metadata.json")
    file(READ "${SRC}/${entry}" text)
    string(REGEX REPLACE "\"shell-version\"[ \t\n]*:[ \t\n]*\\[[^]]*\\]"
      "\"shell-version\": [${module_versions}]" text "${text}")
    file(WRITE "${DST}/${entry}" "${text}")
    continue()
  endif()
  if(NOT entry MATCHES "\\.js$")
    file(COPY_FILE "${SRC}/${entry}" "${DST}/${entry}")
    continue()
  endif()

  file(READ "${SRC}/${entry}" text)
  # One list element per line: the characters CMake's lists treat specially are set aside first.
  string(REPLACE ";" "@SEMI@" text "${text}")
  string(REPLACE "[" "@OPEN@" text "${text}")
  string(REPLACE "]" "@CLOSE@" text "${text}")
  string(REPLACE "\\" "@BACK@" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(is_main FALSE)
  if(entry STREQUAL "extension.js")
    set(is_main TRUE)
  endif()
  set(out "")
  set(number 0)
  set(in_init FALSE)
  set(in_main_class FALSE)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(in_init)
      if(line MATCHES "^}")
        set(in_init FALSE)
      endif()
      continue()
    endif()
    set(plain "${line}")
    string(REPLACE "@SEMI@" ";" plain "${plain}")
    if(plain MATCHES "^const (${id}) = imports\\.gi\\.(${id});[ \t]*$")
      list(APPEND out "import ${CMAKE_MATCH_1} from 'gi://${CMAKE_MATCH_2}'@SEMI@")
    elseif(plain MATCHES "^const {([^}]*)} = imports\\.gi;[ \t]*$")
      string(REPLACE "," ";" names "${CMAKE_MATCH_1}")
      foreach(name IN LISTS names)
        string(STRIP "${name}" name)
        if(name)
          list(APPEND out "import ${name} from 'gi://${name}'@SEMI@")
        endif()
      endforeach()
    elseif(plain MATCHES "^const ExtensionUtils = imports\\.misc\\.extensionUtils;[ \t]*$")
      list(APPEND out "import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js'@SEMI@")
    elseif(plain MATCHES "^const (${id}) = imports\\.(ui|misc)\\.(${id});[ \t]*$")
      list(APPEND out "import * as ${CMAKE_MATCH_1} from 'resource:///org/gnome/shell/${CMAKE_MATCH_2}/${CMAKE_MATCH_3}.js'@SEMI@")
    elseif(plain MATCHES "^const Me = ExtensionUtils\\.getCurrentExtension\\(\\);[ \t]*$")
      string(REPLACE ";" "@SEMI@" object "${me_object}")
      string(REPLACE "\n" ";" object "${object}")
      list(APPEND out ${object})
    elseif(plain MATCHES "^const (${id}) = Me\\.imports\\.(${id});[ \t]*$")
      list(APPEND out "import * as ${CMAKE_MATCH_1} from './${CMAKE_MATCH_2}.js'@SEMI@")
    elseif(is_main AND plain MATCHES "^class KestroExtension {")
      set(in_main_class TRUE)
      list(APPEND out "export default class KestroExtension extends Extension {")
    elseif(is_main AND in_main_class AND plain MATCHES "^    constructor\\(\\) {[ \t]*$")
      list(APPEND out "    constructor(metadata) {" "        super(metadata)@SEMI@")
    elseif(is_main AND plain MATCHES "^function init\\(")
      if(NOT plain MATCHES "}[ \t]*$")
        set(in_init TRUE)
      endif()
    elseif(line MATCHES "^var ")
      list(APPEND out "export ${line}")
    else()
      if(is_main AND line MATCHES "^}")
        set(in_main_class FALSE)
      endif()
      string(REGEX REPLACE "Me\\.(dir|path)" "" rest "${plain}")
      if(rest MATCHES "(^|[^A-Za-z0-9_$.])(imports\\.|ExtensionUtils|Me\\.|Me[^A-Za-z0-9_$])")
        list(APPEND problems "${entry}:${number}: ${plain}")
      endif()
      list(APPEND out "${line}")
    endif()
  endforeach()
  list(JOIN out "\n" text)
  string(REPLACE "@SEMI@" ";" text "${text}")
  string(REPLACE "@OPEN@" "[" text "${text}")
  string(REPLACE "@CLOSE@" "]" text "${text}")
  string(REPLACE "@BACK@" "\\" text "${text}")
  file(WRITE "${DST}/${entry}" "${text}")
endforeach()

if(problems)
  list(JOIN problems "\n" msg)
  message(FATAL_ERROR "The extension uses a form the module conversion does not know:\n${msg}")
endif()
