# The files of the two lower libraries of the VCL-style layer, relative to
# this folder; the fuzz build compiles the same files.
set(QARN_VCL_RTL_FILES system.cpp classes.cpp)
set(QARN_VCL_GFX_FILES graphics.cpp font.cpp canvas.cpp bitmap.cpp jpeg.cpp picture.cpp)
