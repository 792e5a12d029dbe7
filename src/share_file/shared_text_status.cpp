// The pending status of the text-file driver, shared by its two halves.
#include "share_file/shared_text_status.h"

namespace {

// The status left by the last failing operation, until ioResult() takes it.
uint16_t pendingStatus = 0;

}  // namespace

uint16_t ioResult() {
  const uint16_t status = pendingStatus;
  pendingStatus = 0;
  return status;
}

void reportSharedStatus(uint16_t status) {
  if (status != 0) pendingStatus = status;
}

bool sharedStatusPending() { return pendingStatus != 0; }
