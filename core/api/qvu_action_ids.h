#pragma once
// Message ids whose action (QVUException::WithActionOf), and message (WithMessageOf), a raiser
// puts in place of its code's own, where the code's usual texts do not fit the cause at hand.
enum QVUActionId : unsigned long {
  // A simulated run without a simulated root of its own (QVU_SYSROOT): message and action.
  QVU_ACTION_SIMULATED_ROOT = 0x8020,
  // A simulated run that may not load the HBA API (outside platform/hbaapi/with-hba-conf.sh).
  QVU_ACTION_SIMULATED_HBA = 0x8021,
  // The initiator name file could not be written: its folder, as this run names it.
  QVU_ACTION_INITIATOR_FOLDER = 0x8022,
};
