// The ordered operations of the archive component TOrvanteArchive.
//
// One table, walked by code: it declares the component's virtual operations,
// defines their common behaviour (connection test, trace line, engine call,
// notification, exception rule), and numbers the commands of the remote
// archive protocol. The position of an entry is part of the protocol: the
// remote client and server number their commands by it, so entries are never
// reordered, inserted or removed.
//
// Columns of X(NO, NAME, RET, PARAMS, CONST, ARGS, NEED, NC, LOG, NOTIFY, ERR, CALL, ROLES):
//   NO      the operation's number, 1 to 208, in order.
//   NAME    the operation (two entries share a name: SqlGetLinkedFields).
//   RET     the result type; PARAMS the parameter list with names; CONST
//           `const` or nothing; ARGS the parameter names, in order.
//   NEED    what must hold before the operation does anything:
//             Connected  the engine archive exists and Connected is true;
//             Session    Connected, and the engine has a current session;
//             Engine     only that the engine archive exists;
//             Always     no test of its own (it works through other entries).
//   NC      the result when NEED does not hold (may use the arguments).
//   LOG     NOLOG, or LOG(text): the line written to the TCP trace after the
//           test and before the engine call.
//   NOTIFY  the notification kind sent after the engine call returned, 0 for
//           none; an exception skips it.
//   ERR     PASS lets engine exceptions reach the caller; CATCH(value)
//           returns value on any exception instead (CATCH() for no result).
//   CALL    FWD     the engine operation of the same name with ARGS;
//           EXPR(e) the expression e;
//           OWN     the component's own Own<NAME>(ARGS), which does more than
//                   forward.
//   ROLES   ROLES(role, ...) the role of each parameter, in order (what it
//           holds: a statement, a formula, a table name, a path, ...), from
//           which every check on it follows (table_arguments.h);
//           ROLES_REFUSED(value, role, ...) the same, for an operation that
//           gives value when a table it names is refused.
//
// Names used in the table are the aliases of TOrvanteArchive; archive_ is the
// engine archive and Session() its current session.
#pragma once

// clang-format off
#define QARN_ARCHIVE_OPERATIONS(X) \
  X(1, Reload, bool, (bool setConnected), , (setConnected), Engine, false, NOLOG, 0, PASS, OWN, ROLES(kPlain)) \
  X(2, FindRowSet, clsRowSet*, (const clsString& table), , (table), Connected, nullptr, NOLOG, 0, PASS, FWD, ROLES(kTable)) \
  X(3, DiscardChanges, int, (), , (), Connected, -1, NOLOG, 0, PASS, OWN, ROLES()) \
  X(4, New, bool, (const clsString& path, const clsString& blobFolder), , (path, blobFolder), Engine, false, NOLOG, 0, CATCH(false), OWN, ROLES(kOutPath, kPath)) \
  X(5, SaveAs, bool, (const clsString& path, bool structureMode, bool changesOnly), , (path, structureMode, changesOnly), Engine, true, LOG("save as " + path), 0, CATCH(false), OWN, ROLES(kOutPath, kPlain, kPlain)) \
  X(6, CopyToQrn, int, (const clsString& path, bool changesOnly), , (path, changesOnly), Engine, -1, LOG("copy to " + path), 0, CATCH(-1), FWD, ROLES(kOutPath, kPlain)) \
  X(7, AddRow, int, (const clsString& table, const char* record, int length), , (table, record, length), Connected, -1, NOLOG, 0, PASS, FWD, ROLES(kTable, kPlain, kPlain)) \
  X(8, MergeArchive, int, (const clsString& path, const clsString& tables, bool isVirtual), , (path, tables, isVirtual), Engine, 0, NOLOG, 0, PASS, OWN, ROLES(kPath, kPlain, kPlain)) \
  X(9, ImportArchive, int, (TOrvanteArchive* source, const clsCStrings& tables), , (source, tables), Connected, 0, NOLOG, 0, PASS, EXPR(archive_->ImportArchive(source ? source->Engine() : nullptr, tables)), ROLES(kPlain, kTableEntries)) \
  X(10, SetVariables, int, (const clsStrings& items), , (items), Session, -1, NOLOG, 0, PASS, EXPR(Session()->SetVariables(items)), ROLES(kFormula)) \
  X(11, AddRecord, int, (const clsString& table, const clsString& fields, const clsString& values), , (table, fields, values), Connected, -1, NOLOG, 0, PASS, FWD, ROLES(kTable, kFormula, kValue)) \
  X(12, AddRecordFromStrings, int, (const clsString& table, const clsString& fields, const clsCStrings& values), , (table, fields, values), Connected, -1, NOLOG, 0, PASS, EXPR(archive_->AddRecords(table, fields, values)), ROLES(kTable, kPlain, kValue)) \
  X(13, AddRecords, int, (const clsString& table, const clsString& fields, const clsCStrings& records), , (table, fields, records), Connected, -1, NOLOG, 0, PASS, FWD, ROLES(kTable, kPlain, kValue)) \
  X(14, PushVariables, int, (), , (), Session, 0, NOLOG, 0, PASS, EXPR(Session()->PushVariables()), ROLES()) \
  X(15, PopVariables, int, (), , (), Session, 0, NOLOG, 0, PASS, EXPR(Session()->PopVariables()), ROLES()) \
  X(16, AddVariable, int, (const clsString& item), , (item), Session, 0, NOLOG, 0, PASS, EXPR(Session()->AddVariable(item)), ROLES(kFormula)) \
  X(17, AddVariables, int, (const clsCStrings& items), , (items), Session, 0, NOLOG, 0, PASS, EXPR(Session()->AddVariables(items)), ROLES(kFormula)) \
  X(18, AddVariable2, int, (const clsString& name, const clsString& value), , (name, value), Session, 0, NOLOG, 0, PASS, EXPR(Session()->AddVariable2(name, orvante::clsOperando(value))), ROLES(kPlain, kFormula)) \
  X(19, SetConstantsFromTable, int, (const clsString& table), , (table), Session, 0, NOLOG, 0, PASS, EXPR((Session()->SetConstantsFromTable(table), 0)), ROLES(kTable)) \
  X(20, ClearVariables, void, (), , (), Session, , NOLOG, 0, PASS, EXPR(Session()->ClearVariables()), ROLES()) \
  X(21, SqlAddVariables, int, (int query, const clsString& prefix), , (query, prefix), Connected, 0, NOLOG, 0, PASS, FWD, ROLES(kQuery, kPlain)) \
  X(22, EnableDebugLog, void, (int mask), , (mask), Engine, , NOLOG, 0, PASS, EXPR(archive_->SetDebugLog(mask)), ROLES(kDebugMask)) \
  X(23, Login, int, (const clsString& peer, const clsString& user, const clsString& password), , (peer, user, password), Engine, -1, NOLOG, 0, PASS, OWN, ROLES(kPlain, kPlain, kPlain)) \
  X(24, Save, bool, (bool changesOnly), , (changesOnly), Engine, true, LOG("save"), 0, CATCH(false), EXPR(SaveAs(ArchivePath(), /*structureMode=*/false, changesOnly)), ROLES(kPlain)) \
  X(25, ExportArchive, bool, (const clsString& path, const clsString& tables), , (path, tables), Engine, true, LOG("export"), 0, CATCH(false), OWN, ROLES(kOutPath, kTables)) \
  X(26, TestForSave, bool, (), , (), Connected, false, NOLOG, 0, PASS, OWN, ROLES()) \
  X(27, LinkODBC, bool, (), , (), Connected, false, NOLOG, 0, PASS, FWD, ROLES()) \
  X(28, GetTableInfo, bool, (const clsString& table, clsTableInfo& info), , (table, info), Connected, true, NOLOG, 0, PASS, FWD, ROLES(kTable, kPlain)) \
  X(29, SetTableInfo, bool, (const clsTableInfo& info), , (info), Connected, true, NOLOG, 0, PASS, FWD, ROLES(kTableInfo)) \
  X(30, CreateTable, bool, (const clsTableInfo& info), , (info), Connected, true, NOLOG, 0, PASS, FWD, ROLES(kTableInfo)) \
  X(31, CreateUserTables, bool, (const clsString& tables), , (tables), Connected, true, NOLOG, 0, PASS, FWD, ROLES(kTables)) \
  X(32, DeleteUserTables, bool, (), , (), Connected, true, NOLOG, 0, PASS, FWD, ROLES()) \
  X(33, RemoveUser, bool, (int userId), , (userId), Connected, false, NOLOG, 0, PASS, OWN, ROLES(kSession)) \
  X(34, RemovePeerUser, bool, (const clsString& peer), , (peer), Always, false, NOLOG, 0, PASS, OWN, ROLES(kPeer)) \
  X(35, CreateTables, bool, (const clsStrings& definitions), , (definitions), Connected, true, NOLOG, 0, PASS, FWD, ROLES(kTableDefinitions)) \
  X(36, CreateTablesFromStrings, bool, (const char** definitions, int count), , (definitions, count), Always, false, NOLOG, 0, PASS, OWN, ROLES(kPlain, kPlain)) \
  X(37, StoreMail, int, (const clsString& to, const clsString& cc, const clsString& ccn, const clsString& subject, const clsString& body, const clsString& attachments, const clsString& extra, archivio_mailtypes type, int cryptCode), , (to, cc, ccn, subject, body, attachments, extra, type, cryptCode), Connected, 0, NOLOG, 0, PASS, EXPR(archive_->StoreMail(userId_, to, cc, ccn, subject, body, attachments, extra, type, cryptCode, clsDateTime::Now())), ROLES(kPlain, kPlain, kPlain, kPlain, kPlain, kPlain, kPlain, kPlain, kPlain)) \
  X(38, SqlGetTableInfo, bool, (int query, clsTableInfo& info), , (query, info), Connected, false, NOLOG, 0, PASS, FWD, ROLES(kQuery, kTableInfo)) \
  X(39, SqlSetTableInfo, bool, (int query, const clsTableInfo& info), , (query, info), Connected, false, NOLOG, 0, PASS, FWD, ROLES(kQuery, kTableInfo)) \
  X(40, SqlGetSourceTableInfo, bool, (int query, clsTableInfo& info), , (query, info), Connected, false, NOLOG, 0, PASS, FWD, ROLES(kQuery, kTableInfo)) \
  X(41, SqlSetSourceTableInfo, bool, (int query, const clsTableInfo& info), , (query, info), Connected, false, NOLOG, 0, PASS, FWD, ROLES(kQuery, kTableInfo)) \
  X(42, SqlFindRowByIntColumn, int, (int query, int column, int value, bool fromNext, bool move), , (query, column, value, fromNext, move), Connected, -1, NOLOG, 0, PASS, FWD, ROLES(kQuery, kPlain, kPlain, kPlain, kPlain)) \
  X(43, SqlFindRowByStrColumn, int, (int query, int column, const clsString& value, bool fromNext, bool move), , (query, column, value, fromNext, move), Connected, -1, NOLOG, 0, PASS, FWD, ROLES(kQuery, kPlain, kPlain, kPlain, kPlain)) \
  X(44, SqlFindRowByIntName, int, (int query, const clsString& field, int value, bool fromNext, bool move), , (query, field, value, fromNext, move), Connected, -1, NOLOG, 0, PASS, FWD, ROLES(kQuery, kPlain, kPlain, kPlain, kPlain)) \
  X(45, SqlFindRowByStrName, int, (int query, const clsString& field, const clsString& value, bool fromNext, bool move), , (query, field, value, fromNext, move), Connected, -1, NOLOG, 0, PASS, FWD, ROLES(kQuery, kPlain, kPlain, kPlain, kPlain)) \
  X(46, SqlFindRowByColumns, int, (int query, const clsCInts& columns, const clsCInts& values, bool fromNext, bool move), , (query, columns, values, fromNext, move), Connected, -1, NOLOG, 0, PASS, FWD, ROLES(kQuery, kPlain, kPlain, kPlain, kPlain)) \
  X(47, IsCorrupted, bool, (), const, (), Connected, true, NOLOG, 0, PASS, FWD, ROLES()) \
  X(48, NewAutoincValue, int, (const clsString& table), , (table), Connected, 0, NOLOG, 0, PASS, FWD, ROLES_REFUSED(-1, kTable)) \
  X(49, FoldersContains, bool, (const clsString& folders, const clsString& table), , (folders, table), Connected, false, NOLOG, 0, PASS, FWD, ROLES(kPlain, kTable)) \
  X(50, ListTables, int, (clsStrings& names, int folder, bool skipCorrupted, bool subfolders), , (names, folder, skipCorrupted, subfolders), Connected, -1, NOLOG, 0, PASS, FWD, ROLES(kPlain, kPlain, kPlain, kPlain)) \
  X(51, SearchTablesByValues, int, (const clsString& field, const clsStrings& values, clsStrings& tables, clsCInts& counts, tagStringCompare mode), const, (field, values, tables, counts, mode), Connected, -1, NOLOG, 0, PASS, FWD, ROLES(kFormula, kValue, kPlain, kPlain, kPlain)) \
  X(52, RenameTable, int, (const clsString& oldName, const clsString& newName), , (oldName, newName), Connected, -1, NOLOG, 0, PASS, FWD, ROLES(kTable, kTable)) \
  X(53, RemoveTable, int, (const clsString& table, bool currentSessionOnly), , (table, currentSessionOnly), Connected, -1, NOLOG, 0, PASS, FWD, ROLES(kTable, kPlain)) \
  X(54, DuplicateTable, bool, (const clsString& table, const clsString& newName, bool structure), , (table, newName, structure), Connected, true, NOLOG, 0, PASS, FWD, ROLES(kTable, kTable, kPlain)) \
  X(55, MoveTable, bool, (const clsString& table, const clsString& folder), , (table, folder), Connected, false, NOLOG, 0, PASS, FWD, ROLES(kTable, kPlain)) \
  X(56, MoveTables, int, (const clsString& fromFolder, const clsString& toFolder), , (fromFolder, toFolder), Connected, 0, NOLOG, 0, PASS, FWD, ROLES(kPlain, kPlain)) \
  X(57, GetFolderId, int, (const clsString& folder), , (folder), Connected, -1, NOLOG, 0, PASS, FWD, ROLES(kPlain)) \
  X(58, GetTableId, int, (const clsString& table), , (table), Connected, 0, NOLOG, 0, PASS, FWD, ROLES(kTable)) \
  X(59, SqlClose, int, (int query), , (query), Connected, -1, NOLOG, 0, PASS, FWD, ROLES(kQuery)) \
  X(60, SqlReload, int, (int query), , (query), Connected, -1, NOLOG, 0, PASS, FWD, ROLES(kQuery)) \
  X(61, SqlReloadFromMasterSources, int, (int query, const clsString& statement, const clsString& extraWhere), , (query, statement, extraWhere), Connected, -1, NOLOG, 0, PASS, FWD, ROLES(kQuery, kStatement, kFormula)) \
  X(62, SqlGetFields, int, (int query, clsStrings& names, clsString& types), const, (query, names, types), Connected, -1, NOLOG, 0, PASS, FWD, ROLES(kQuery, kPlain, kPlain)) \
  X(63, SqlGetLinkedFields, int, (int query, clsStrings& fields), const, (query, fields), Connected, -1, NOLOG, 0, PASS, FWD, ROLES(kQuery, kPlain)) \
  X(64, SqlGetLinkedFields, clsString, (int query), const, (query), Connected, clsString(), NOLOG, 0, PASS, FWD, ROLES(kQuery)) \
  X(65, SqlSetLinkedFields, void, (int query, const clsString& definitions), , (query, definitions), Connected, , NOLOG, 0, PASS, FWD, ROLES(kQuery, kLinks)) \
  X(66, GetLinkedFields, clsString, (const clsString& table), , (table), Connected, clsString(), NOLOG, 0, PASS, FWD, ROLES(kTable)) \
  X(67, SetLinkedFields, void, (const clsString& table, const clsString& definitions), , (table, definitions), Connected, , NOLOG, 0, PASS, FWD, ROLES(kTable, kLinks)) \
  X(68, SetOrderBy, void, (const clsString& table, const clsString& order), , (table, order), Connected, , NOLOG, 0, PASS, FWD, ROLES(kTable, kPlain)) \
  X(69, SqlGetLinkedFieldValue, clsString, (int query, const clsString& field, const clsString& key), const, (query, field, key), Connected, clsString("-1"), NOLOG, 0, PASS, FWD, ROLES(kQuery, kPlain, kPlain)) \
  X(70, SqlGetLinkedFieldKey, clsString, (int query, const clsString& field, const clsString& value), const, (query, field, value), Connected, clsString("-1"), NOLOG, 0, PASS, FWD, ROLES(kQuery, kPlain, kPlain)) \
  X(71, SqlGetQuery, clsString, (int query), , (query), Connected, clsString(), NOLOG, 0, PASS, FWD, ROLES(kQuery)) \
  X(72, SqlGetQueryWhere, clsString, (int query), , (query), Connected, clsString(), NOLOG, 0, PASS, FWD, ROLES(kQuery)) \
  X(73, SqlReloadLinkedField, int, (int query, const clsString& field, int mode), , (query, field, mode), Connected, -1, NOLOG, 0, PASS, FWD, ROLES(kQuery, kPlain, kPlain)) \
  X(74, SqlGetLinkedFieldValues, int, (int query, const clsString& field, clsStrings& values), const, (query, field, values), Connected, -1, NOLOG, 0, PASS, FWD, ROLES(kQuery, kPlain, kPlain)) \
  X(75, SqlMergeLinkedFields, int, (int query, const clsString& definitions), , (query, definitions), Connected, -1, NOLOG, 0, PASS, FWD, ROLES(kQuery, kLinks)) \
  X(76, SqlExecute, int, (const clsString& sql), , (sql), Connected, -1, LOG(sql), 0, PASS, EXPR(archive_->SqlExecute(sql, /*mode=*/0)), ROLES(kStatement)) \
  X(77, SqlExecuteCount, int, (const clsString& sql), , (sql), Connected, -1, LOG(sql), 0, PASS, FWD, ROLES(kStatement)) \
  X(78, ExecuteScript, int, (const clsStrings& script, clsStrings& output), , (script, output), Session, -1, LOG("script: " + FirstLine(script)), 0, PASS, EXPR(Session()->ExecuteScript(script, output)), ROLES(kStatement, kPlain)) \
  X(79, SqlQuery, int, (const clsString& sql, const clsString& name), , (sql, name), Connected, -1, LOG(sql), 0, PASS, EXPR(archive_->SqlQuery(sql, /*mode=*/2, name)), ROLES(kStatement, kResultName)) \
  X(80, QueryInt, int, (const clsString& sql, int value, bool store), , (sql, value, store), Connected, 0, LOG(sql), 0, PASS, FWD, ROLES(kStatement, kPlain, kPlain)) \
  X(81, QueryDouble, double, (const clsString& sql, double value, bool store), , (sql, value, store), Connected, 0, LOG(sql), 0, PASS, FWD, ROLES(kStatement, kPlain, kPlain)) \
  X(82, QueryStr, clsString, (const clsString& sql, const clsString& value, bool store), , (sql, value, store), Connected, value, LOG(sql), 0, PASS, FWD, ROLES(kStatement, kValue, kPlain)) \
  X(83, SqlGetRowIdObj, unsigned, (int query, int row), const, (query, row), Connected, 0, NOLOG, 0, PASS, FWD, ROLES(kQuery, kPlain)) \
  X(84, SqlFindRowByIdObj, int, (int query, unsigned id), const, (query, id), Connected, -1, NOLOG, 0, PASS, EXPR(archive_->SqlFindRowByIdObj(query, static_cast<int>(id))), ROLES(kQuery, kPlain)) \
  X(85, SqlSetCurrentRow, int, (int query, int row), , (query, row), Connected, -2, NOLOG, 0, PASS, FWD, ROLES(kQuery, kPlain)) \
  X(86, SqlGetCurrentRow, int, (int query), , (query), Connected, -2, NOLOG, 0, PASS, FWD, ROLES(kQuery)) \
  X(87, SqlSetTextFieldByColumn, void, (int query, int column, const clsString& value, int element), , (query, column, value, element), Connected, , NOLOG, 0, CATCH(), FWD, ROLES(kQuery, kPlain, kValue, kPlain)) \
  X(88, SqlSetTextFieldByName, void, (int query, const clsString& field, const clsString& value, int element), , (query, field, value, element), Connected, , NOLOG, 0, CATCH(), FWD, ROLES(kQuery, kPlain, kValue, kPlain)) \
  X(89, SqlSetIntFieldByColumn, void, (int query, int column, int value, int element), , (query, column, value, element), Connected, , NOLOG, 0, CATCH(), FWD, ROLES(kQuery, kPlain, kPlain, kPlain)) \
  X(90, SqlSetIntFieldByName, void, (int query, const clsString& field, int value, int element), , (query, field, value, element), Connected, , NOLOG, 0, CATCH(), FWD, ROLES(kQuery, kPlain, kPlain, kPlain)) \
  X(91, SqlSetU64FieldByColumn, void, (int query, int column, unsigned long long value, int element), , (query, column, value, element), Connected, , NOLOG, 0, CATCH(), FWD, ROLES(kQuery, kPlain, kPlain, kPlain)) \
  X(92, SqlSetU64FieldByName, void, (int query, const clsString& field, unsigned long long value, int element), , (query, field, value, element), Connected, , NOLOG, 0, CATCH(), FWD, ROLES(kQuery, kPlain, kPlain, kPlain)) \
  X(93, SqlSetDoubleFieldByColumn, void, (int query, int column, double value, int element), , (query, column, value, element), Connected, , NOLOG, 0, CATCH(), FWD, ROLES(kQuery, kPlain, kPlain, kPlain)) \
  X(94, SqlSetDoubleFieldByName, void, (int query, const clsString& field, double value, int element), , (query, field, value, element), Connected, , NOLOG, 0, CATCH(), FWD, ROLES(kQuery, kPlain, kPlain, kPlain)) \
  X(95, SqlSetCurrFieldByColumn, void, (int query, int column, const clsCurrency& value, int element), , (query, column, value, element), Connected, , NOLOG, 0, CATCH(), FWD, ROLES(kQuery, kPlain, kPlain, kPlain)) \
  X(96, SqlSetCurrFieldByName, void, (int query, const clsString& field, const clsCurrency& value, int element), , (query, field, value, element), Connected, , NOLOG, 0, CATCH(), FWD, ROLES(kQuery, kPlain, kPlain, kPlain)) \
  X(97, SqlSetDateFieldByColumn, void, (int query, int column, const clsDateTime& value, int element), , (query, column, value, element), Connected, , NOLOG, 0, CATCH(), FWD, ROLES(kQuery, kPlain, kPlain, kPlain)) \
  X(98, SqlSetDateFieldByName, void, (int query, const clsString& field, const clsDateTime& value, int element), , (query, field, value, element), Connected, , NOLOG, 0, CATCH(), FWD, ROLES(kQuery, kPlain, kPlain, kPlain)) \
  X(99, SqlSetIntFieldByNameRow, void, (int query, int row, const clsString& field, int value, int element), , (query, row, field, value, element), Connected, , NOLOG, 0, CATCH(), FWD, ROLES(kQuery, kPlain, kPlain, kPlain, kPlain)) \
  X(100, SetIntFields, void, (const clsString& table, const clsString& field, const clsString& condition, int value), , (table, field, condition, value), Connected, , NOLOG, 0, PASS, FWD, ROLES(kTable, kPlain, kFormula, kPlain)) \
  X(101, SetTextFields, void, (const clsString& table, const clsString& field, const clsString& condition, const clsString& value), , (table, field, condition, value), Connected, , NOLOG, 0, PASS, FWD, ROLES(kTable, kPlain, kFormula, kValue)) \
  X(102, SetTextFieldsByPrimaryKey, void, (const clsString& table, const clsString& field, const clsCStrings& keys, const clsString& value), , (table, field, keys, value), Connected, , NOLOG, 0, PASS, FWD, ROLES(kTable, kPlain, kPlain, kValue)) \
  X(103, SqlNewDataRow, int, (int query, bool transient), , (query, transient), Connected, -1, NOLOG, 0, PASS, FWD, ROLES(kQuery, kPlain)) \
  X(104, SqlDeleteRow, bool, (int query, int row), , (query, row), Connected, false, NOLOG, 0, PASS, FWD, ROLES(kQuery, kPlain)) \
  X(105, SqlDeleteRows, bool, (int query, const clsCInts& rows), , (query, rows), Connected, false, NOLOG, 0, PASS, FWD, ROLES(kQuery, kPlain)) \
  X(106, SqlFilterRows, int, (int query, const clsString& formula), , (query, formula), Connected, 0, NOLOG, 0, PASS, FWD, ROLES(kQuery, kFormula)) \
  X(107, SqlDistinctRows, int, (int query, const clsString& fields, bool allRows, const clsCInts& rows), , (query, fields, allRows, rows), Connected, 0, NOLOG, 0, PASS, EXPR(archive_->SqlDistinctRows(query, fields, clsString(), clsString(), allRows, rows)), ROLES(kQuery, kFormula, kPlain, kPlain)) \
  X(108, SqlGetDeleted, bool, (int query, int row), , (query, row), Connected, false, NOLOG, 0, PASS, FWD, ROLES(kQuery, kPlain)) \
  X(109, SqlCopyRow, int, (int query, int fromRow, int toRow), , (query, fromRow, toRow), Connected, -1, NOLOG, 0, PASS, FWD, ROLES(kQuery, kPlain, kPlain)) \
  X(110, ListRecords, int, (const clsString& table, const clsString& keyField, int keyValue, const clsString& idField, clsCInts& ids, const clsString& order), , (table, keyField, keyValue, idField, ids, order), Connected, 0, NOLOG, 0, PASS, FWD, ROLES(kTable, kPlain, kPlain, kPlain, kPlain, kPlain)) \
  X(111, SqlDuplicateRow, int, (int query, int row, bool transient), , (query, row, transient), Connected, -1, NOLOG, 0, PASS, FWD, ROLES(kQuery, kPlain, kPlain)) \
  X(112, DuplicateRecord, int, (const clsString& table, const clsString& keyField, int keyValue, const clsString& extraField, int extraValue, bool transient), , (table, keyField, keyValue, extraField, extraValue, transient), Connected, 0, NOLOG, 0, PASS, FWD, ROLES_REFUSED(-1, kTable, kPlain, kPlain, kPlain, kPlain, kPlain)) \
  X(113, DuplicateRecords, int, (const clsString& table, const clsString& keyField, int keyValue, int newKeyValue, const clsString& idField, clsCInts& ids, const clsString& extraField, int extraValue, bool transient), , (table, keyField, keyValue, newKeyValue, idField, ids, extraField, extraValue, transient), Connected, 0, NOLOG, 0, PASS, FWD, ROLES(kTable, kPlain, kPlain, kPlain, kPlain, kPlain, kPlain, kPlain, kPlain)) \
  X(114, SqlJoin, int, (const clsString& name, int kind, const clsString& selectList, const clsString& leftFields, const clsString& rightFields, const clsString& table), , (name, kind, selectList, leftFields, rightFields, table), Connected, -1, LOG("SqlJoin " + name + " " + leftFields + " " + table + "." + rightFields), 0, PASS, FWD, ROLES_REFUSED(-1, kResultName, kPlain, kFormula, kPlain, kPlain, kTable)) \
  X(115, SqlAddField, int, (int query, const clsString& name, char type, const clsString& initial, bool temporary), , (query, name, type, initial, temporary), Connected, -1, NOLOG, 0, PASS, FWD, ROLES(kQuery, kPlain, kPlain, kFormula, kPlain)) \
  X(116, AddField, int, (const clsString& table, const clsString& name, char type, const clsString& initial), , (table, name, type, initial), Connected, -1, NOLOG, NM_STRUCTURE_CHANGED, PASS, EXPR(archive_->AddField(table, name, type, initial, /*temporary=*/false)), ROLES_REFUSED(-1, kTable, kPlain, kPlain, kFormula)) \
  X(117, SqlUpdateField, int, (int query, const clsString& field, const clsString& value, bool allRows, bool formula, bool rowNumber, const clsCInts& rows), , (query, field, value, allRows, formula, rowNumber, rows), Connected, -1, LOG("update field " + field + "=" + value), 0, PASS, FWD, ROLES(kQuery, kPlain, kFormula, kPlain, kPlain, kPlain, kPlain)) \
  X(118, SqlSplitColumn, int, (int query, const clsString& field, char separator, bool allRows, const clsCInts& rows), , (query, field, separator, allRows, rows), Connected, -1, LOG("split column " + field + " by " + static_cast<int>(separator)), 0, PASS, FWD, ROLES(kQuery, kPlain, kPlain, kPlain, kPlain)) \
  X(119, SqlMergeColumn, int, (int query, const clsString& field, char separator, bool allRows, const clsCInts& rows), , (query, field, separator, allRows, rows), Connected, -1, LOG("merge column " + field + " by " + static_cast<int>(separator)), 0, PASS, FWD, ROLES(kQuery, kPlain, kPlain, kPlain, kPlain)) \
  X(120, UpdateField, int, (const clsString& table, const clsString& field, const clsString& value, bool allRows, bool formula, bool rowNumber, const clsCInts& rows), , (table, field, value, allRows, formula, rowNumber, rows), Connected, -1, LOG("update field " + field + "=" + value), 0, PASS, FWD, ROLES(kTable, kPlain, kFormula, kPlain, kPlain, kPlain, kPlain)) \
  X(121, SplitColumn, int, (const clsString& table, const clsString& field, char separator, bool allRows, const clsCInts& rows), , (table, field, separator, allRows, rows), Connected, -1, LOG("split column " + field + " by " + static_cast<int>(separator)), 0, PASS, FWD, ROLES(kTable, kPlain, kPlain, kPlain, kPlain)) \
  X(122, MergeColumn, int, (const clsString& table, const clsString& field, char separator, bool allRows, const clsCInts& rows), , (table, field, separator, allRows, rows), Connected, -1, LOG("merge column " + field + " by " + static_cast<int>(separator)), 0, PASS, FWD, ROLES(kTable, kPlain, kPlain, kPlain, kPlain)) \
  X(123, RemoveField, int, (const clsString& table, const clsString& field), , (table, field), Connected, -1, NOLOG, NM_STRUCTURE_CHANGED, PASS, FWD, ROLES(kTable, kPlain)) \
  X(124, RenameField, int, (const clsString& table, const clsString& oldName, const clsString& newName), , (table, oldName, newName), Connected, -1, NOLOG, NM_STRUCTURE_CHANGED, PASS, FWD, ROLES(kTable, kPlain, kPlain)) \
  X(125, SetAutoInc, bool, (const clsString& table, int fieldIndex, int nextValue), , (table, fieldIndex, nextValue), Connected, true, NOLOG, 0, PASS, FWD, ROLES(kTable, kPlain, kPlain)) \
  X(126, SetAutoIncIndex, bool, (const clsString& table, int fieldIndex), , (table, fieldIndex), Connected, true, NOLOG, 0, PASS, FWD, ROLES(kTable, kPlain)) \
  X(127, SetAutoIncValue, bool, (const clsString& table, int nextValue), , (table, nextValue), Connected, true, NOLOG, 0, PASS, FWD, ROLES(kTable, kPlain)) \
  X(128, MoveRow, bool, (const clsString& table, int fromRow, int toRow, const clsString& orderField), , (table, fromRow, toRow, orderField), Connected, true, NOLOG, NM_DATA_CHANGED, PASS, FWD, ROLES(kTable, kPlain, kPlain, kPlain)) \
  X(129, SqlMoveRow, bool, (int query, int fromRow, int toRow, const clsString& orderField), , (query, fromRow, toRow, orderField), Connected, false, NOLOG, 0, PASS, FWD, ROLES(kQuery, kPlain, kPlain, kPlain)) \
  X(130, SqlGetTextFieldByColumnRow, clsString, (int query, int row, int column, int element), , (query, row, column, element), Connected, clsString(), NOLOG, 0, CATCH(clsString()), FWD, ROLES(kQuery, kPlain, kReadColumn, kPlain)) \
  X(131, SqlGetTextFieldByColumn, clsString, (int query, int column, int element), , (query, column, element), Connected, clsString(), NOLOG, 0, CATCH(clsString()), FWD, ROLES(kQuery, kReadColumn, kPlain)) \
  X(132, SqlGetTextFieldByNameRow, clsString, (int query, int row, const clsString& field, int element), , (query, row, field, element), Connected, clsString(), NOLOG, 0, CATCH(clsString()), FWD, ROLES(kQuery, kPlain, kReadField, kPlain)) \
  X(133, SqlGetTextFieldByName, clsString, (int query, const clsString& field, int element), , (query, field, element), Connected, clsString(), NOLOG, 0, CATCH(clsString()), FWD, ROLES(kQuery, kReadField, kPlain)) \
  X(134, SqlGetIntFieldByColumn, int, (int query, int column, int element), , (query, column, element), Connected, -1, NOLOG, 0, PASS, FWD, ROLES(kQuery, kReadColumn, kPlain)) \
  X(135, SqlGetIntFieldByName, int, (int query, const clsString& field, int element), , (query, field, element), Connected, -1, NOLOG, 0, PASS, FWD, ROLES(kQuery, kReadField, kPlain)) \
  X(136, SqlGetIntFieldByNameRow, int, (int query, int row, const clsString& field, int element), , (query, row, field, element), Connected, -1, NOLOG, 0, PASS, FWD, ROLES(kQuery, kPlain, kReadField, kPlain)) \
  X(137, SqlGetU64FieldByColumn, unsigned long long, (int query, int column, int element), , (query, column, element), Connected, ~0ULL, NOLOG, 0, PASS, FWD, ROLES(kQuery, kReadColumn, kPlain)) \
  X(138, SqlGetU64FieldByName, unsigned long long, (int query, const clsString& field, int element), , (query, field, element), Connected, ~0ULL, NOLOG, 0, PASS, FWD, ROLES(kQuery, kReadField, kPlain)) \
  X(139, SqlGetDoubleFieldByColumn, double, (int query, int column, int element), , (query, column, element), Connected, -1.0, NOLOG, 0, PASS, FWD, ROLES(kQuery, kReadColumn, kPlain)) \
  X(140, SqlGetDoubleFieldByName, double, (int query, const clsString& field, int element), , (query, field, element), Connected, -1.0, NOLOG, 0, PASS, FWD, ROLES(kQuery, kReadField, kPlain)) \
  X(141, SqlGetCurrFieldByColumn, clsCurrency, (int query, int column, int element), , (query, column, element), Connected, clsCurrency(-1.0, 2), NOLOG, 0, PASS, FWD, ROLES(kQuery, kReadColumn, kPlain)) \
  X(142, SqlGetCurrFieldByName, clsCurrency, (int query, const clsString& field, int element), , (query, field, element), Connected, clsCurrency(-1.0, 2), NOLOG, 0, PASS, FWD, ROLES(kQuery, kReadField, kPlain)) \
  X(143, SqlGetDateFieldByColumn, clsDateTime, (int query, int column, int element), , (query, column, element), Connected, clsDateTime(-1), NOLOG, 0, PASS, FWD, ROLES(kQuery, kReadColumn, kPlain)) \
  X(144, SqlGetDateFieldByName, clsDateTime, (int query, const clsString& field, int element), , (query, field, element), Connected, clsDateTime(-1), NOLOG, 0, PASS, FWD, ROLES(kQuery, kReadField, kPlain)) \
  X(145, SqlGetMaxColumnWidth, int, (int query, int column), , (query, column), Connected, -1, NOLOG, 0, PASS, FWD, ROLES(kQuery, kPlain)) \
  X(146, SqlGetFieldTypeByColumn, char, (int query, int column), , (query, column), Connected, static_cast<char>(255), NOLOG, 0, PASS, FWD, ROLES(kQuery, kPlain)) \
  X(147, SqlGetFieldName, clsString, (int query, int column), , (query, column), Connected, clsString("-1"), NOLOG, 0, PASS, FWD, ROLES(kQuery, kPlain)) \
  X(148, SqlGetFieldColumn, int, (int query, const clsString& field), , (query, field), Connected, -1, NOLOG, 0, PASS, FWD, ROLES(kQuery, kPlain)) \
  X(149, SqlGetRowCount, int, (int query), , (query), Connected, -1, NOLOG, 0, CATCH(0), FWD, ROLES(kQuery)) \
  X(150, SqlGetColCount, int, (int query), , (query), Connected, -1, NOLOG, 0, CATCH(0), FWD, ROLES(kQuery)) \
  X(151, SqlGetColWidth, int, (int query, int column), , (query, column), Connected, -1, NOLOG, 0, PASS, FWD, ROLES(kQuery, kPlain)) \
  X(152, SqlSetColWidth, int, (int query, int column, int width), , (query, column, width), Connected, -1, NOLOG, 0, PASS, FWD, ROLES(kQuery, kPlain, kPlain)) \
  X(153, SqlGetRowHeight, int, (int query, int row), const, (query, row), Connected, -1, NOLOG, 0, PASS, FWD, ROLES(kQuery, kPlain)) \
  X(154, AddFolder, int, (const clsString& name, int code, int parent), , (name, code, parent), Connected, -1, LOG("add folder " + name), 0, PASS, FWD, ROLES(kPlain, kPlain, kPlain)) \
  X(155, SqlSetRowHeight, void, (int query, int row, int height), , (query, row, height), Connected, , NOLOG, 0, PASS, FWD, ROLES(kQuery, kPlain, kPlain)) \
  X(156, SetSmartExpression, void, (bool on), , (on), Session, , NOLOG, 0, PASS, EXPR(Session()->SetSmartExpression(on)), ROLES(kPlain)) \
  X(157, Compute, clsString, (const clsString& formula), , (formula), Session, clsString(), NOLOG, 0, PASS, OWN, ROLES(kFormula)) \
  X(158, Solve, int, (const clsString& formula, clsString& result, bool substitute), , (formula, result, substitute), Session, -1, LOG(formula), 0, PASS, EXPR(Session()->Solve(formula, result, substitute, /*newState=*/false)), ROLES(kFormula, kPlain, kPlain)) \
  X(159, ComputeSheets, bool, (), , (), Session, true, NOLOG, 0, PASS, FWD, ROLES()) \
  X(160, FillSheet, int, (int sheet, int row, int column), , (sheet, row, column), Session, -1, NOLOG, 0, PASS, FWD, ROLES(kPlain, kPlain, kPlain)) \
  X(161, DefaultSheetColRowDim, void, (int sheet, bool columns, int size), , (sheet, columns, size), Session, , NOLOG, 0, PASS, FWD, ROLES(kPlain, kPlain, kPlain)) \
  X(162, InsertSheetElements, bool, (int sheet, int a, int b, int c, int d, int e, int f), , (sheet, a, b, c, d, e, f), Session, true, NOLOG, 0, PASS, FWD, ROLES(kPlain, kPlain, kPlain, kPlain, kPlain, kPlain, kPlain)) \
  X(163, RemoveSheetElements, bool, (int sheet, int a, int b, int c, int d), , (sheet, a, b, c, d), Session, true, NOLOG, 0, PASS, FWD, ROLES(kPlain, kPlain, kPlain, kPlain, kPlain)) \
  X(164, MergeSheetFromCSV, bool, (int sheet, int row, int column, const clsCStrings& lines, char separator, char quote), , (sheet, row, column, lines, separator, quote), Session, true, NOLOG, 0, PASS, FWD, ROLES(kPlain, kPlain, kPlain, kValue, kPlain, kPlain)) \
  X(165, UpdateSheetFormula, clsString, (const clsString& formula, const clsString& sheet, int a, int b, int c, int d), , (formula, sheet, a, b, c, d), Session, formula, NOLOG, 0, PASS, EXPR(orvante::clsArchivio::UpdateSheetFormula(formula, sheet, a, b, c, d)), ROLES(kFormula, kPlain, kPlain, kPlain, kPlain, kPlain)) \
  X(166, SetSheetColRowDims, void, (int sheet, const clsCInts& sizes, bool columns), , (sheet, sizes, columns), Session, , NOLOG, 0, PASS, EXPR(archive_->SetSheetColRowDims(sheet, sizes, columns, /*keepHidden=*/true)), ROLES(kPlain, kPlain, kPlain)) \
  X(167, GetSheetColRowDims, int, (int sheet, clsCInts& sizes, bool columns, int count), , (sheet, sizes, columns, count), Session, 0, NOLOG, 0, PASS, FWD, ROLES(kPlain, kPlain, kPlain, kPlain)) \
  X(168, HideShowSheetElements, bool, (int sheet, int a, int b, int c, int d), , (sheet, a, b, c, d), Session, true, NOLOG, 0, PASS, FWD, ROLES(kPlain, kPlain, kPlain, kPlain, kPlain)) \
  X(169, SheetImportXML, bool, (const clsString& path), , (path), Session, false, NOLOG, 0, PASS, OWN, ROLES(kPath)) \
  X(170, GetSheetFontStyles, int, (int sheet), , (sheet), Session, 0, NOLOG, 0, PASS, FWD, ROLES(kPlain)) \
  X(171, SqlGetSheetFontStyles, int, (int query), , (query), Session, 0, NOLOG, 0, PASS, FWD, ROLES(kQuery)) \
  X(172, GetError, int, (clsString& message), , (message), Session, -1, NOLOG, 0, PASS, EXPR(Session()->GetError(message)), ROLES(kPlain)) \
  X(173, GetOption, clsString, (const clsString& name), , (name), Connected, clsString("0"), NOLOG, 0, PASS, FWD, ROLES(kPlain)) \
  X(174, SetOption, void, (const clsString& name, const clsString& value, bool parserOnly), , (name, value, parserOnly), Connected, , LOG("set option " + name + "=" + value), 0, PASS, FWD, ROLES(kPlain, kPlain, kParserOnly)) \
  X(175, SqlIsArray, bool, (int query, int column), , (query, column), Connected, false, NOLOG, 0, PASS, FWD, ROLES(kQuery, kPlain)) \
  X(176, SqlClearMasterSources, void, (int query), , (query), Connected, , NOLOG, 0, PASS, FWD, ROLES(kQuery)) \
  X(177, SqlAddMasterSource, int, (int query, const clsMaster& master), , (query, master), Connected, -1, NOLOG, 0, PASS, FWD, ROLES(kQuery, kMaster)) \
  X(178, SqlSetFieldArrayIndex, int, (int query, int column, int element), , (query, column, element), Connected, -1, NOLOG, 0, PASS, FWD, ROLES(kQuery, kPlain, kPlain)) \
  X(179, SqlGetFieldArrayIndex, int, (int query, int column), , (query, column), Connected, -1, NOLOG, 0, PASS, FWD, ROLES(kQuery, kPlain)) \
  X(180, SqlGetFieldArrayCount, int, (int query, int column, int row), , (query, column, row), Connected, -1, NOLOG, 0, PASS, FWD, ROLES(kQuery, kPlain, kPlain)) \
  X(181, SqlMergeFromTxt, bool, (int query, const clsString& file, bool a, bool b, bool c, bool d), , (query, file, a, b, c, d), Connected, true, LOG("merge from " + file), 0, PASS, FWD, ROLES(kQuery, kPath, kPlain, kPlain, kPlain, kPlain)) \
  X(182, SqlMergeFromList, bool, (int query, const clsCStrings& lines, bool a, bool b, bool c, bool d), , (query, lines, a, b, c, d), Connected, true, NOLOG, 0, PASS, FWD, ROLES(kQuery, kValue, kPlain, kPlain, kPlain, kPlain)) \
  X(183, SqlSaveToTxt, bool, (int query, const clsString& file, bool a, int b, bool c, const clsCInts& columns, bool d), , (query, file, a, b, c, columns, d), Connected, true, NOLOG, 0, PASS, FWD, ROLES(kExportedQuery, kOutPath, kPlain, kPlain, kPlain, kPlain, kPlain)) \
  X(184, SqlSaveToList, bool, (int query, clsStrings& lines, bool a, int b, bool c, const clsCInts& columns, bool d), , (query, lines, a, b, c, columns, d), Connected, true, NOLOG, 0, PASS, FWD, ROLES(kExportedQuery, kPlain, kPlain, kPlain, kPlain, kPlain, kPlain)) \
  X(185, SqlGetFieldValues, int, (int query, const clsString& fields, clsStrings& values), const, (query, fields, values), Connected, -1, NOLOG, 0, PASS, FWD, ROLES(kQuery, kFormula, kFieldValuesOut)) \
  X(186, SqlGetRecords, int, (int query, const clsString& fields, clsStringsList& records), const, (query, fields, records), Connected, -1, NOLOG, 0, PASS, EXPR(CollectRecords(*archive_, query, fields, records)), ROLES(kQuery, kFormula, kRecordsOut)) \
  X(187, SqlGetMasterDestFields, int, (int query, clsCInts& columns), const, (query, columns), Connected, 0, NOLOG, 0, PASS, FWD, ROLES(kQuery, kPlain)) \
  X(188, SqlSetAllFieldValues, void, (int query, const clsCStrings& values), , (query, values), Connected, , NOLOG, 0, PASS, FWD, ROLES(kQuery, kValue)) \
  X(189, SqlGetAllFieldValues, void, (int query, clsCStrings& values), const, (query, values), Connected, , NOLOG, 0, PASS, FWD, ROLES(kQuery, kRowValuesOut)) \
  X(190, SqlBof, bool, (int query), const, (query), Connected, true, NOLOG, 0, PASS, FWD, ROLES(kQuery)) \
  X(191, SqlEof, bool, (int query), const, (query), Connected, true, NOLOG, 0, PASS, FWD, ROLES(kQuery)) \
  X(192, SqlLast, int, (int query), , (query), Connected, -1, NOLOG, 0, PASS, FWD, ROLES(kQuery)) \
  X(193, SqlFirst, int, (int query), , (query), Connected, -1, NOLOG, 0, PASS, FWD, ROLES(kQuery)) \
  X(194, SqlNext, int, (int query), , (query), Connected, -1, NOLOG, 0, PASS, FWD, ROLES(kQuery)) \
  X(195, SqlPrevious, int, (int query), , (query), Connected, -1, NOLOG, 0, PASS, FWD, ROLES(kQuery)) \
  X(196, TrimAll, bool, (), , (), Connected, true, NOLOG, 0, PASS, FWD, ROLES()) \
  X(197, ExchangeFields, bool, (const clsString& table, int column1, int column2), , (table, column1, column2), Connected, false, NOLOG, 0, PASS, FWD, ROLES(kTable, kPlain, kPlain)) \
  X(198, SqlExchangeFields, bool, (int query, int column1, int column2), , (query, column1, column2), Connected, false, NOLOG, 0, PASS, FWD, ROLES(kQuery, kPlain, kPlain)) \
  X(199, SqlMoveField, bool, (int query, int fromColumn, int toColumn), , (query, fromColumn, toColumn), Connected, false, NOLOG, 0, PASS, FWD, ROLES(kQuery, kPlain, kPlain)) \
  X(200, ListVariables, int, (clsStrings& list), const, (list), Session, list.Count(), LOG("list variables"), 0, PASS, OWN, ROLES(kPlain)) \
  X(201, CleanDeletedObjectsList, void, (), , (), Engine, , NOLOG, 0, PASS, FWD, ROLES()) \
  X(202, GetBlob, clsString, (int id), , (id), Connected, clsString(), NOLOG, 0, PASS, OWN, ROLES(kPlain)) \
  X(203, GetBlobFileName, clsString, (int id), , (id), Connected, clsString(), NOLOG, 0, PASS, FWD, ROLES(kPlain)) \
  X(204, SetBlob, int, (int id, const clsString& data, const clsString& fileName, int cryptCode), , (id, data, fileName, cryptCode), Connected, 0, NOLOG, 0, PASS, OWN, ROLES(kPlain, kPlain, kPlain, kPlain)) \
  X(205, DeleteBlob, int, (int id), , (id), Connected, 0, NOLOG, 0, PASS, FWD, ROLES(kPlain)) \
  X(206, GetStatistic, int, (int counter), , (counter), Connected, 0, NOLOG, 0, PASS, FWD, ROLES(kPlain)) \
  X(207, SqlGetRows, int, (int query, int start, int count, clsCStrings& values), , (query, start, count, values), Connected, -1, NOLOG, 0, PASS, FWD, ROLES(kQuery, kPlain, kPlain, kRowsOut)) \
  X(208, SqlDropDeleted, int, (int query), , (query), Connected, -1, NOLOG, 0, PASS, FWD, ROLES(kQuery))
// clang-format on

// Number of operations in the table.
constexpr int kArchiveOperationCount = 208;

// The remote command code of operation number (1-based): number + 2 for 1 to
// 35, none (-1) for 36 and 37 (they work through other operations), number
// from 38 on; -1 outside the table.
constexpr int RemoteCommandCode(int number) {
  // Rejects zero, negative numbers and anything above 208 first, because the tests below have only
  // upper bounds: without this line, 0 would pass the next test and come out as code 2, and 209
  // would fall through to the end and come out as 209. The upper bound is a constant written by
  // hand beside the table, not counted from it, so the two must agree: an entry numbered above the
  // constant would get -1 here.
  if (number < 1 || number > kArchiveOperationCount) return -1;
  // Operation 1 (Reload) gets code 3 and operation 35 (CreateTables) gets code 37, so this
  // function never returns 1 or 2. The shift of two fits exactly into the gap left by the two
  // operations without a code: 35 + 2 = 37 is the last code before operation 38 takes its own
  // number. A larger shift, or a later end to this range, would give two operations the same code;
  // with a shift of 3, for example, operation 35 would collide with operation 38.
  if (number <= 35) return number + 2;
  // Only 36 (CreateTablesFromStrings) and 37 (StoreMail) get this far, since lower numbers have
  // already returned; the order of the tests matters, as this one placed first would also take 1
  // to 35. Their own numbers can't serve as codes: 36 and 37 are already the codes of operations
  // 34 (RemovePeerUser) and 35. The result is the same -1 as for a number outside the table, so a
  // caller can't tell the two cases apart by the result alone.
  if (number <= 37) return -1;
  // From 38 (SqlGetTableInfo) to 208 (SqlDropDeleted) the code equals the number, because the two
  // operations skipped above cancel the shift of two. Taken together, the codes run from 3 to 208
  // without a gap or a duplicate: 3 to 37 for the first 35 operations, 38 to 208 for these 171.
  // Since the number decides and not the name, the two SqlGetLinkedFields entries keep separate
  // codes, 63 and 64.
  return number;
}
