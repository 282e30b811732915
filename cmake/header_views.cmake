# Header views: the build keeps the layering viewer -> COMMON -> pc/pc.h. A view is a folder
# in the build tree holding, for each header of a layer, a one-line header that forwards to
# the real one at the same relative path ("pc/pc.h", "COMMON/MEM.h"). The program's layers
# are compiled with views as their only include folders, not with the source tree, so each
# can include the headers of the layers below it that it may use and no others: COMMON gets
# pc/pc.h but not pc/machine.h, the viewer gets COMMON and pc/pc.h but no host. The hosts and
# the tools have views of their own too (hosts/CMakeLists.txt, tools/CMakeLists.txt: no host
# sees tools/, the tools see the base, the catalogue and the picture files, no host);
# tests, benchmarks and fuzz harnesses see the whole source tree.
#
# velquor_header_view(<name> <glob>...) makes the INTERFACE target velquor_view_<name>
# with the headers the globs (relative to the source tree) find.
function(velquor_header_view name)
  set(dir ${PROJECT_BINARY_DIR}/header_views/${name})
  set(patterns)
  foreach(glob ${ARGN})
    list(APPEND patterns ${PROJECT_SOURCE_DIR}/${glob})
  endforeach()
  file(GLOB headers RELATIVE ${PROJECT_SOURCE_DIR} CONFIGURE_DEPENDS ${patterns})
  foreach(header ${headers})
    file(CONFIGURE OUTPUT ${dir}/${header}
         CONTENT "// Generated: forwards to the source tree's ${header}.\n#pragma once\n#include \"${PROJECT_SOURCE_DIR}/${header}\"\n")
  endforeach()
  add_library(velquor_view_${name} INTERFACE)
  target_include_directories(velquor_view_${name} INTERFACE ${dir})
endfunction()
