// The one instance of each run-wide record; resetDoorRecords starts them afresh for
// every run.
#include "door_state/caller_record.h"
#include "door_state/run_state.h"

RunState runState;
CallerRecord callerRecord;
