# A library linked into libtessra.so: position-independent, its symbols
# hidden, so that only the wm_ functions leave the shared library.
# NO_GNU_UNIQUE: no GNU unique symbol either (a static of an inline
# function, such as std::make_shared's tag, would make libtessra.so
# impossible to unload).
function(tessra_hidden_library target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "NO_GNU_UNIQUE" "" "")
  set_target_properties(${target} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  if(arg_NO_GNU_UNIQUE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -fno-gnu-unique)
  endif()
endfunction()
