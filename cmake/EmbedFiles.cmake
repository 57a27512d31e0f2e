# Binary files compiled into a target as data: an assembler source of .incbin lines, generated at build time
# by EmbedFilesStep.cmake, which checks every file first. The data is read-only, 8-byte aligned and found by
# name at run time through FindEmbeddedFile (recognition/classifiers/EmbeddedFiles.h).
#
#   quillora_embed_files(<target> SYMBOL <directory symbol> FILES <file>... [CHECKS <check>...])
#
#   quillora_embed_folder(<target> SYMBOL <directory symbol> FOLDER <folder> LABEL <words> CHECKS <check>...)
#
# The second embeds every .bin file of folder and prints one configure line, "<words> absent, left empty:"
# with the checked files that the folder lacks; a check names a file the build expects.
#
# A check is "<file name>=LENGTH:<bytes>" (the file must have exactly that length) or
# "<file name>=SVM_NODES:<count>" (the file must be exactly <count> stored support-vector machine models,
# recognition/classifiers/SvmNodeModel.h). A file that fails its check fails the build with its name. The
# object is rebuilt when a file changes; quillora_embed_folder globs with CONFIGURE_DEPENDS, so an added or
# removed file reconfigures.

# The data is assembled by the C++ compiler's driver, which takes the project's compile options as they are
# (sanitizer and fuzzing flags included) and preprocesses nothing the generated source needs. The compiler
# cache is not used for it: .incbin files are invisible to it.
if(NOT CMAKE_ASM_COMPILER)
    set(CMAKE_ASM_COMPILER "${CMAKE_CXX_COMPILER}")
endif()
enable_language(ASM)

set(QUILLORA_EMBED_FILES_STEP ${CMAKE_CURRENT_LIST_DIR}/EmbedFilesStep.cmake)

function(quillora_embed_files target)
    cmake_parse_arguments(ARG "" "SYMBOL" "FILES;CHECKS" ${ARGN})
    if(NOT ARG_SYMBOL)
        message(FATAL_ERROR "quillora_embed_files(${target}): give SYMBOL")
    endif()
    set(output ${CMAKE_CURRENT_BINARY_DIR}/${ARG_SYMBOL}.s)
    # Lists travel to the script joined by "|", so the custom command keeps each as one argument.
    list(JOIN ARG_FILES "|" files)
    list(JOIN ARG_CHECKS "|" checks)
    add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} "-DOUTPUT=${output}" "-DSYMBOL=${ARG_SYMBOL}" "-DFILES=${files}"
                "-DCHECKS=${checks}" -P ${QUILLORA_EMBED_FILES_STEP}
        DEPENDS ${ARG_FILES} ${QUILLORA_EMBED_FILES_STEP}
        COMMENT "Checking and embedding the files of ${ARG_SYMBOL}"
        VERBATIM)
    # The target may live in another folder than the caller: a custom target here owns the step.
    add_custom_target(${ARG_SYMBOL}_step DEPENDS ${output})
    add_dependencies(${target} ${ARG_SYMBOL}_step)
    target_sources(${target} PRIVATE ${output})
endfunction()

function(quillora_embed_folder target)
    cmake_parse_arguments(ARG "" "SYMBOL;FOLDER;LABEL" "CHECKS" ${ARGN})
    if(NOT ARG_SYMBOL OR NOT ARG_FOLDER OR NOT ARG_LABEL)
        message(FATAL_ERROR "quillora_embed_folder(${target}): give SYMBOL, FOLDER and LABEL")
    endif()
    file(GLOB files CONFIGURE_DEPENDS ${ARG_FOLDER}/*.bin)
    set(absent "")
    foreach(check IN LISTS ARG_CHECKS)
        string(REGEX REPLACE "=.*" "" name "${check}")
        if(NOT EXISTS ${ARG_FOLDER}/${name})
            list(APPEND absent ${name})
        endif()
    endforeach()
    if(absent)
        list(JOIN absent " " absent)
        message(STATUS "${ARG_LABEL} absent, left empty: ${absent}")
    endif()
    quillora_embed_files(${target} SYMBOL ${ARG_SYMBOL} FILES ${files} CHECKS ${ARG_CHECKS})
endfunction()
