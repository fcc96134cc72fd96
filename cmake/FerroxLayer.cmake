# ferrox_layer(<target> LAYER <folder> [USES <folders>...] SOURCES <files>...)
#
# One layer of src/ as a static library built from the files its list file names. Sources
# include headers by their path below src/ ("client/Http.h"), and a layer sees only its own
# folder and the folders it USES: its include root is a folder of the build tree holding one
# link per allowed folder (build/layers/<folder>/<allowed> -> src/<allowed>), so an include of
# any other layer fails to compile. Consumers get the same root with the library, so a header
# of the layer compiles wherever the layer is linked; USES must name every folder that the
# used layers' headers include (the sets are closed: a layer that uses client also uses util).
# REQUIRES: the layers named in USES are defined already (the list files run bottom-up).
function(ferrox_layer target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "LAYER" "USES;SOURCES")
  set(root ${PROJECT_BINARY_DIR}/layers/${arg_LAYER})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root})
  foreach(folder ${arg_LAYER} ${arg_USES})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${root}/${folder} SYMBOLIC)
  endforeach()

  add_library(${target} STATIC ${arg_SOURCES})
  target_include_directories(${target} PUBLIC ${root})
  target_compile_options(${target} PRIVATE ${FERROX_WARNINGS})
  set_property(GLOBAL PROPERTY FERROX_LAYER_TARGET_${arg_LAYER} ${target})
  foreach(folder ${arg_USES})
    get_property(used GLOBAL PROPERTY FERROX_LAYER_TARGET_${folder})
    if(NOT used)
      message(FATAL_ERROR "layer ${arg_LAYER} uses ${folder}, which is not defined yet")
    endif()
    target_link_libraries(${target} PUBLIC ${used})
  endforeach()
endfunction()

# ferrox_external(<name> <imported targets>...)
#
# ferrox_external_<name>: an external library as the layers link it. A target links the
# imported (shared) libraries, except a target whose property FERROX_STATIC_LINK is true (the
# release binary): it links the static archives of ferrox_static_deps instead, through the same
# layer targets, so the release link line is the layers' own dependency graph.
function(ferrox_external name)
  set(static "$<BOOL:$<TARGET_PROPERTY:FERROX_STATIC_LINK>>")
  add_library(ferrox_external_${name} INTERFACE)
  target_link_libraries(ferrox_external_${name} INTERFACE "$<${static}:ferrox_static_deps>")
  foreach(imported ${ARGN})
    target_link_libraries(ferrox_external_${name} INTERFACE "$<$<NOT:${static}>:${imported}>")
  endforeach()
endfunction()
