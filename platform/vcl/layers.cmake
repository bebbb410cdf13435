# The files of the two lower libraries of the VCL-style layer, relative to
# this folder; the fuzz build compiles the same files.
set(QARN_VCL_RTL_FILES system.cpp classes.cpp)
set(QARN_VCL_GFX_FILES graphics.cpp font.cpp canvas.cpp vector_device.cpp bitmap.cpp jpeg.cpp picture.cpp
                       metafile.cpp emf_writer.cpp)
# The enhanced-metafile writer of the graphics layer builds its records with
# libUEMF, which has no pkg-config file.
find_library(QARN_UEMF_LIBRARY uemf REQUIRED)
find_path(QARN_UEMF_INCLUDE uemf.h REQUIRED)
