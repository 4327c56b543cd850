# DOS programs assembled with NASM as flat binaries (a COM, or an MZ whose
# header is written in the source), rebuilt whenever the rest is built.
find_program(NASM_EXECUTABLE nasm REQUIRED)

# add_dos_program(<target> <source> <output file name> [INCLUDE <dir>...])
# Makes <target>, whose property DOS_FILE is the assembled file's path; its
# listing (.lst) and symbol map (.map) lie beside it.
function(add_dos_program target source output)
  cmake_parse_arguments(PARSE_ARGV 3 DOS "" "" "INCLUDE")
  get_filename_component(source_path ${source} ABSOLUTE)
  get_filename_component(source_dir ${source_path} DIRECTORY)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${output})
  set(include_flags -I${source_dir}/)
  # Every source beside it and in its include folders may be included.
  file(GLOB sources CONFIGURE_DEPENDS ${source_dir}/*.asm ${source_dir}/*.inc)
  foreach(dir IN LISTS DOS_INCLUDE)
    list(APPEND include_flags -I${dir}/)
    file(GLOB more CONFIGURE_DEPENDS ${dir}/*.asm ${dir}/*.inc)
    list(APPEND sources ${more})
  endforeach()
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${NASM_EXECUTABLE} -f bin -Werror ${include_flags} --before "[map symbols ${out}.map]"
            -l ${out}.lst -o ${out} ${source_path}
    DEPENDS ${source_path} ${sources}
    BYPRODUCTS ${out}.lst ${out}.map
    COMMENT "Assembling ${output}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${out})
  set_target_properties(${target} PROPERTIES DOS_FILE ${out})
endfunction()
