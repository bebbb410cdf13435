// Utilitiesdb: helpers that read and write fields of a platform dataset by
// name and put a reloaded dataset back on the record it was on. The
// controls over platform datasets share them.
//
// A null dataset is allowed everywhere. FieldAsInteger, LocateKey and
// RefreshDataSet swallow the database layer's errors; the others let them
// through (an unknown field name raises the dataset's field-not-found
// error). The setters do not put the dataset into edit state: callers do.
//
// GUI thread only.
#pragma once

#include "platform/db/db.h"

// The field's value as a whole number; 0 when the dataset is missing or
// closed, the field does not exist or cannot be read.
int FieldAsInteger(vcl::TDataSet* dataSet, const vcl::AnsiString& fieldName);
// The value of field as FieldAsInteger reads it: 0 for none, null or not a
// number.
int FieldAsInteger(vcl::TField* field);
// The field's text without blanks at either end; empty when the dataset is
// missing or closed or the field is null.
vcl::AnsiString FieldAsText(vcl::TDataSet* dataSet, const vcl::AnsiString& fieldName);
void SetFieldAsInteger(vcl::TDataSet* dataSet, const vcl::AnsiString& fieldName, int& value);
void SetFieldAsText(vcl::TDataSet* dataSet, const vcl::AnsiString& fieldName, const vcl::AnsiString& value);
// True for an empty name, a missing or closed dataset, or a null value.
bool FieldIsNull(vcl::TDataSet* dataSet, const vcl::AnsiString& fieldName);
// Sets the field to null (nothing for an empty name or a closed dataset).
void ClearField(vcl::TDataSet* dataSet, const vcl::AnsiString& fieldName);
void ReopenDataSet(vcl::TDataSet* dataSet);
// The current record's value of the first auto-increment field, whose name
// goes to fieldName; 0 when the dataset is closed, at its beginning or its
// end, or has no such field.
int AutoIncKey(vcl::TDataSet* dataSet, vcl::AnsiString& fieldName);
// Makes the record whose field equals key current (the first one the
// dataset's locate finds); false when none does or on any error.
bool LocateKey(vcl::TDataSet* dataSet, const vcl::AnsiString& fieldName, int key);
// Reads the dataset again and goes back to the record of the same
// auto-increment key, under the wait cursor.
void RefreshDataSet(vcl::TDataSet* dataSet);
