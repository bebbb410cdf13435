# The library code the fuzzers reach, relative to the source root: the
# folders whose every file they may reach, and single readers from folders
# that otherwise need outside libraries beyond zlib and pthreads (ODBC, X11).
# platform/qarnaudio compiles with the sound headers alone, and its fuzzer
# links only the WAV reader. The drawing-script reader, the lesson and
# release list readers and the reading of a lesson's rows of the
# application (and the player's index of them), the grid's clipboard cells, the XBRL facts reader and the
# saying of reasons in the program's language know nothing of cairo.
set(QARN_FUZZ_SOURCE_DIRS
    platform/text
    platform/qarnaudio
    QarnBase
    QarnOrvante/record
    QarnOrvante/formula
    QarnOrvante/archive
    remote
    chess)
set(QARN_FUZZ_SOURCE_FILES
    framework/draw_script.cpp
    app/lesson_list.cpp
    app/lesson_rows.cpp
    app/lesson_index.cpp
    framework/release_list.cpp
    controls/clipboard_cells.cpp
    controls/xbrl_facts.cpp
    platform/vcl/language.cpp
    platform/vcl/reasons.cpp)
# The readers over outside libraries that the fuzz build puts in libraries of
# their own (fuzz/CMakeLists.txt): the command request, the drawing style,
# box diagrams, the dataset over SQLite and the pasted cells; and the two
# lower libraries of the VCL-style layer, whole (the pictures).
set(QARN_FUZZ_OWN_LIBRARY_FILES
    platform/qarncall/request.cpp
    print/qarn_style.cpp
    print/diagram_box.cpp
    print/box_diagram.cpp
    print/box_diagram_text.cpp
    framework/utilitiesgrafiche.cpp
    platform/vcl/sysutils.cpp
    platform/db/variant.cpp
    platform/db/field.cpp
    platform/db/dataset.cpp
    platform/db/sqlite_query.cpp
    platform/excel/pasted_cells.cpp)
set(QARN_FUZZ_LIBRARIES platform_rtl platform_gfx)
