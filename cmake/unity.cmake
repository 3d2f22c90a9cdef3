# Unity builds (the presets turn on CMAKE_UNITY_BUILD) compile a target's sources a batch at a time
# as one translation unit, so that the standard library's and GoogleTest's headers are parsed once
# for each batch rather than once for each file: the larger part of the build's time.
#
# A batch is one scope, so two files of a target that both declare the same file-private name
# cannot share one. The files below declare such a name (or, for the INI document, give a class a
# member of a file-private type, which GCC accepts only in the main file) and are compiled alone
# until the names differ. A new clash shows as a "redefinition" or "shadows a global declaration"
# error naming two files of one target; rename the name in one of them, or add the file here.
# -DCMAKE_UNITY_BUILD=OFF builds every file alone.
set(BREVAKI_UNITY_ALONE
  # Row: a table's row type, at namespace scope, and local ones that shadow it
  src/edit/command_del_test.cpp src/edit/command_merge_test.cpp src/edit/command_set_test.cpp
  src/edit/update_list_test.cpp src/input/line_filter_test.cpp src/output/build_output_text_test.cpp
  src/query/command_get_test.cpp src/query/printers_test.cpp
  # throw_errno (also in src/input/locked_file.cpp)
  src/output/write_output.cpp
  # Defaults (also in src/edit/command_merge.cpp)
  src/query/command_get.cpp
  # IniDocument::Impl's members of file-private types (GCC's -Wsubobject-linkage)
  src/ini/ini_document.cpp
  # example, overrides (get_test.cpp); plain (cli_test.cpp); file (run_test.cpp);
  # existing_table (del_test.cpp); Hostile (get_test.cpp); a local Row (shadows list_test.cpp's)
  tests/e2e/json_test.cpp tests/e2e/load_test.cpp tests/e2e/merge_test.cpp tests/e2e/set_test.cpp
  tests/e2e/reliability_test.cpp tests/e2e/special_file_test.cpp)
list(TRANSFORM BREVAKI_UNITY_ALONE PREPEND ${PROJECT_SOURCE_DIR}/)

# Source properties belong to the directory that sets them: each directory that compiles one of the
# files above calls this.
function(brevaki_keep_unity_clashes_alone)
  set_source_files_properties(${BREVAKI_UNITY_ALONE} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
