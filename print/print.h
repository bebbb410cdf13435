// Printing and page layout: the page printer with its page geometry,
// drawing targets, styles, variables, preview, printing to printers, PDF
// files and metafiles, and its XML configuration; free-positioned cells
// and their links, the page component made of them, the table printer
// with its table model, and the document component.
#pragma once

#include "print/canvas_target.h"
#include "print/cells.h"
#include "print/links.h"
#include "print/qarn_printer.h"
#include "print/qarn_style.h"
#include "print/qarn_style_editor.h"
#include "print/ktable.h"
#include "print/qarn_document.h"
#include "print/qarn_grid.h"
#include "print/qarn_word.h"
#include "print/qarn_designer.h"
#include "print/qarn_graphic.h"
#include "print/qarn_image.h"
#include "print/qarn_sizer.h"
// Box diagrams and their flowchart editor.
#include "print/box_diagram.h"
#include "print/diagram_box.h"
#include "print/flowchart.h"
