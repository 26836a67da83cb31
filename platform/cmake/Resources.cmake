# Module resources: tav_add_resources embeds files and string tables in a target, which
# then exports the table `tav_resource_table` that FindResourceW, LoadStringW and
# tav::ReadModuleResource read.
#
#   tav_add_resources(<target>
#                     [RESOURCE <TYPE> <ID> <FILE>]...   # e.g. RESOURCE TYPELIB 1 x.tlb
#                     [STRINGS <FILE>]...)               # a string table, see below
#
# TYPE is a name (letters, digits, '_'), ID a number 0..65535. A relative FILE is taken
# from the current source folder. A string table has one "<id> <text>" per line (UTF-8;
# \n, \t and \\ stand for a line break, a tab and a backslash); blank lines and lines
# starting with '#' are skipped. Each string becomes a resource of type "STRING".
# The files are embedded with .incbin into a generated source that is rebuilt when any
# input changes. Call it once per target; an executable gets ENABLE_EXPORTS so that its
# table can be found.
include_guard(GLOBAL)

if(NOT Python3_EXECUTABLE)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
endif()
set(TAV_RESOURCES_GENERATOR ${CMAKE_CURRENT_LIST_DIR}/make_resources.py)

function(tav_add_resources target)
  set(arguments ${ARGN})
  set(command_arguments)
  set(inputs)
  while(arguments)
    list(POP_FRONT arguments kind)
    if(kind STREQUAL "RESOURCE")
      list(LENGTH arguments left)
      if(left LESS 3)
        message(FATAL_ERROR "tav_add_resources(${target}): RESOURCE needs <TYPE> <ID> <FILE>")
      endif()
      list(POP_FRONT arguments type id file)
      cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
      list(APPEND command_arguments --resource ${type} ${id} ${file})
    elseif(kind STREQUAL "STRINGS")
      if(NOT arguments)
        message(FATAL_ERROR "tav_add_resources(${target}): STRINGS needs <FILE>")
      endif()
      list(POP_FRONT arguments file)
      cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
      list(APPEND command_arguments --strings ${file})
    else()
      message(FATAL_ERROR "tav_add_resources(${target}): expected RESOURCE or STRINGS, got '${kind}'")
    endif()
    list(APPEND inputs ${file})
  endwhile()

  set(output ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${Python3_EXECUTABLE} ${TAV_RESOURCES_GENERATOR} --output ${output} --symbol ${target} ${command_arguments}
    DEPENDS ${TAV_RESOURCES_GENERATOR} ${inputs}
    COMMENT "Embedding the resources of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
  get_target_property(target_type ${target} TYPE)
  if(target_type STREQUAL "EXECUTABLE")
    set_property(TARGET ${target} PROPERTY ENABLE_EXPORTS ON)
  endif()
endfunction()
