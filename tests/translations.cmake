# The GUI's texts reach translators: lupdate finds them in the sources, the committed English source holds
# them too, and lrelease turns the result into a .qm. Run with -DLUPDATE= -DLRELEASE= -DSOURCE_DIR= -DWORK_DIR=.
file(GLOB_RECURSE _sources ${SOURCE_DIR}/src/app/*.cpp ${SOURCE_DIR}/src/viewer/*.cpp ${SOURCE_DIR}/src/widgets/*.cpp
    ${SOURCE_DIR}/src/dialogs/*.cpp ${SOURCE_DIR}/src/batchpage/*.cpp)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(COMMAND ${LUPDATE} -I ${SOURCE_DIR}/src -no-obsolete -locations none ${_sources}
                        -ts ${WORK_DIR}/fresh_en.ts
    RESULT_VARIABLE _rc OUTPUT_QUIET)
if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "lupdate failed: ${_rc}")
endif()
file(READ ${WORK_DIR}/fresh_en.ts _fresh)
file(READ ${SOURCE_DIR}/translations/quillock_en.ts _committed)
foreach(_text
        "<source>The picture&apos;s data is damaged or is not a picture of this kind.</source>"
        "<source>Include Sub-Directories ?</source>"
        "<source>Full Path Name</source>"
        "<source>Erreur</source>")
    string(FIND "${_fresh}" "${_text}" _at)
    if(_at LESS 0)
        message(FATAL_ERROR "lupdate did not find ${_text}")
    endif()
    string(FIND "${_committed}" "${_text}" _at)
    if(_at LESS 0)
        message(FATAL_ERROR "translations/quillock_en.ts lacks ${_text}: run the update_translations target")
    endif()
endforeach()
execute_process(COMMAND ${LRELEASE} ${WORK_DIR}/fresh_en.ts -qm ${WORK_DIR}/fresh_en.qm RESULT_VARIABLE _rc OUTPUT_QUIET)
file(SIZE ${WORK_DIR}/fresh_en.qm _size)
if(NOT _rc EQUAL 0 OR _size EQUAL 0)
    message(FATAL_ERROR "lrelease made no .qm (${_rc}, ${_size} bytes)")
endif()
