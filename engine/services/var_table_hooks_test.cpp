// The engine services' variable-table steps: a start's table holds only what
// that start registers.

#include <gtest/gtest.h>

#include "services/engine_services.h"
#include "tools/var_table.h"

TEST(VarTableHooks, TheStartStepBeginsAnEmptyTable) {
  bool leftOver = false;
  gVarTable.addBool("Debug", "Left by an earlier start", &leftOver);
  CEngineOnlyServices services;
  services.runStep(EEngineStep::VariableTablesStart);
  EXPECT_EQ(gVarTable.find("Debug", "Left by an earlier start"), nullptr);
  EXPECT_EQ(gVarTable.countCategories(), 0);
  bool own = false;
  gVarTable.addBool("Debug", "This start's", &own);
  services.runStep(EEngineStep::VariableTablesEnd);
  EXPECT_EQ(gVarTable.countCategories(), 0);
}
