// The record model, the formula and script language and the archive engine.
// Including this header brings in all of them.
#pragma once

#include "QarnBase/qarnbase.h"

// Record model: values of a row.
#include "QarnOrvante/record/value_io.h"
#include "QarnOrvante/record/field.h"
#include "QarnOrvante/record/tfield.h"
#include "QarnOrvante/record/field_collection.h"
#include "QarnOrvante/record/blob_id.h"

// Record model: table descriptions and rows.
#include "QarnOrvante/record/row_owner.h"
#include "QarnOrvante/record/table_info.h"
#include "QarnOrvante/record/row.h"
#include "QarnOrvante/record/row_reference.h"

// Archive engine.
#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/row_set.h"
