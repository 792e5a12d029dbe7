// Placeholder file services that find nothing, until the POSIX mapping lands.
#include "platform/dos/dos_files.h"

#include "platform/platform.h"

namespace dos {
std::string configureFromEnvironment() { return {}; }
void closeAllFiles() {}
}  // namespace dos

namespace platform {
uint16_t findEntry(std::string_view) { return dosFileNotFound; }
uint16_t dosOpen(std::string_view, uint8_t, int16_t& handle) { handle = -1; return dosFileNotFound; }
uint16_t dosCreate(std::string_view, uint8_t, int16_t& handle) { handle = -1; return dosAccessDenied; }
uint16_t dosRead(int16_t, void*, uint16_t, uint16_t& got) { got = 0; return dosInvalidHandle; }
uint16_t dosWrite(int16_t, const void*, uint16_t, uint16_t& put) { put = 0; return dosInvalidHandle; }
uint16_t dosSeek(int16_t, int32_t, uint8_t, int32_t& position) { position = 0; return dosInvalidHandle; }
uint16_t dosFileSize(int16_t, int32_t& size) { size = 0; return dosInvalidHandle; }
uint16_t dosClose(int16_t) { return dosInvalidHandle; }
uint16_t dosLockRegion(int16_t, uint32_t, uint32_t, bool) { return dosInvalidHandle; }
DosVersion dosVersion() { return {6, 22}; }
}  // namespace platform
