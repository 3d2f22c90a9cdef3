# Unity builds (the presets turn on CMAKE_UNITY_BUILD) compile a target's sources a batch at a time
# as one translation unit, so that the standard library's and GoogleTest's headers are parsed once
# for each batch rather than once for each file: the larger part of the build's time.
#
# A batch is one scope, so two files of a target that both declare the same file-private name
# cannot share one: each test file therefore keeps its helpers in a namespace named after the file.
# A new clash shows as a "redefinition" or "shadows a global declaration" error naming two files
# of one target; rename the name in one of them, or list the file here to compile it alone.
# -DCMAKE_UNITY_BUILD=OFF builds every file alone.
set(BREVAKI_UNITY_ALONE)
list(TRANSFORM BREVAKI_UNITY_ALONE PREPEND ${PROJECT_SOURCE_DIR}/)

# Source properties belong to the directory that sets them: each directory that compiles one of the
# files above calls this.
function(brevaki_keep_unity_clashes_alone)
  if(BREVAKI_UNITY_ALONE)
    set_source_files_properties(${BREVAKI_UNITY_ALONE} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()
