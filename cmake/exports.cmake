# Collects the exported functions that the core defines: every definition
# written "... WM_CALL wm_name(" in a core source. The module-definition file
# of the DLL and the export checks are made from this one list, so a
# function is exported exactly when it is built.
function(tessra_collect_exports out_var)
  set(names "")
  foreach(source IN LISTS ARGN)
    file(STRINGS "${source}" lines REGEX "WM_CALL[ \t]+wm_[a-z0-9_]+[ \t]*\\(")
    foreach(line IN LISTS lines)
      string(REGEX MATCH "WM_CALL[ \t]+(wm_[a-z0-9_]+)" _ "${line}")
      list(APPEND names "${CMAKE_MATCH_1}")
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES names)
  list(SORT names)
  set(${out_var} "${names}" PARENT_SCOPE)
endfunction()
