# The engine's layers as libraries. Each layer sees only its own headers and
# those of the layers below it: its include folder in the build tree holds
# links to just those source folders, so an include of a higher layer's
# header fails to compile instead of creeping in.

# Bottom to top; a layer may include the headers of those before it.
set(DBF_LAYER_ORDER platform storage expr index dataset widgets)
set(DBF_LAYER_INCLUDE_ROOT "${PROJECT_BINARY_DIR}/layer_include")

# dbf_layer(<layer> [libraries it links...]) makes the target dbf_<layer>
# from src/<layer>/*.cpp (an interface target when the folder has none).
function(dbf_layer layer)
  set(name dbf_${layer})
  set(include_dir "${DBF_LAYER_INCLUDE_ROOT}/${layer}")
  file(MAKE_DIRECTORY "${include_dir}")
  foreach(visible IN LISTS DBF_LAYER_ORDER)
    if(NOT EXISTS "${include_dir}/${visible}")
      file(CREATE_LINK "${PROJECT_SOURCE_DIR}/src/${visible}" "${include_dir}/${visible}" SYMBOLIC)
    endif()
    if(visible STREQUAL layer)
      break()
    endif()
  endforeach()

  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/src/${layer}/*.cpp")
  if(sources)
    add_library(${name} STATIC ${sources})
    set(scope PUBLIC)
  else()
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${name} ${scope}
    "$<BUILD_INTERFACE:${include_dir}>"
    "$<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/dbf>")
  target_compile_features(${name} ${scope} cxx_std_20)
  target_link_libraries(${name} ${scope} ${ARGN})
  set_target_properties(${name} PROPERTIES EXPORT_NAME ${layer})
  add_library(dbf::${layer} ALIAS ${name})
endfunction()
