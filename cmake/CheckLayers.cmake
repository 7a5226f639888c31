# Fails when a source file includes a header of a higher layer, naming each such include:
#   cmake -DLH_SOURCE_TREE=<top of the sources> -P CheckLayers.cmake
# The layers, lowest first; the folders of one layer may include each other's headers.
set(layers
    "util stack platform/posix platform/windows"
    "connection"
    "http"
    "app"
    "platform/gtk platform/win32")

if(NOT LH_SOURCE_TREE)
  message(FATAL_ERROR "LH_SOURCE_TREE is not set")
endif()

# rank_<folder> is the index of the folder's layer.
set(folders)
set(rank 0)
foreach(layer IN LISTS layers)
  separate_arguments(layer)
  foreach(folder IN LISTS layer)
    set(rank_${folder} ${rank})
    list(APPEND folders ${folder})
  endforeach()
  math(EXPR rank "${rank} + 1")
endforeach()

# The rank of the layer that the path (relative to the top) lies in, or -1 outside every layer.
function(layer_of PATH VAR)
  set(result -1)
  foreach(folder IN LISTS folders)
    string(FIND "${PATH}" "${folder}/" at)
    if(at EQUAL 0)
      set(result ${rank_${folder}})
    endif()
  endforeach()
  set(${VAR} ${result} PARENT_SCOPE)
endfunction()

set(violations 0)
foreach(folder IN LISTS folders)
  file(GLOB_RECURSE files RELATIVE ${LH_SOURCE_TREE} ${LH_SOURCE_TREE}/${folder}/*.h ${LH_SOURCE_TREE}/${folder}/*.cpp)
  foreach(file IN LISTS files)
    file(STRINGS ${LH_SOURCE_TREE}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" target "${line}")
      layer_of(${target} to)
      if(to GREATER rank_${folder})
        message("${file} includes ${target}, a header of a higher layer")
        math(EXPR violations "${violations} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations GREATER 0)
  message(FATAL_ERROR "${violations} include(s) point from a lower layer to a higher one")
endif()
