/*
 * Answers the remaining statements that ExecuteDdl hands on, and procedure calls, without touching
 * the database. Each statement throws -999 with its own name, which makes ExecuteDdl roll back its
 * savepoint. The reference-trigger functions do nothing, ProcedureReturns answers false and
 * ExecuteProcedure throws -674 with the procedure's name.
 */
#include "catalog.h"

namespace ifx {

void CreateView(Connection&, Parser&) { throw SqlError{-999, "CREATE VIEW", 0}; }
void CreateSynonym(Connection&, Parser&) { throw SqlError{-999, "CREATE SYNONYM", 0}; }
void DropSynonym(Connection&, Parser&) { throw SqlError{-999, "DROP SYNONYM", 0}; }
void CreateProcedure(Connection&, Parser&, const std::vector<Token>&) { throw SqlError{-999, "CREATE PROCEDURE", 0}; }
void DropProcedure(Connection&, Parser&) { throw SqlError{-999, "DROP PROCEDURE", 0}; }
void AlterTable(Connection&, Parser&) { throw SqlError{-999, "ALTER TABLE", 0}; }
void Rename(Connection&, Parser&) { throw SqlError{-999, "RENAME", 0}; }
void Grant(Connection&, Parser&, bool) { throw SqlError{-999, "GRANT", 0}; }
void CreateReferenceTriggers(Database&, int64_t) {}
void DropReferenceTriggers(Database&, int64_t) {}

}  // namespace ifx

namespace ifx {

bool ProcedureReturns(Connection&, const std::string&, std::vector<ColumnType>*) { return false; }
void ExecuteProcedure(Connection&, Statement& s, const ifx_sqlvar_t*, int, std::vector<std::vector<Cell>>*) {
  throw SqlError{-674, s.procedure, 0};
}

}  // namespace ifx
