// The serial driver's state record and its tables (see serial_port.h).
#include "serial/serial_port.h"

SerialPort serialPort;
std::array<PortTableRow, 9> portTable{};

// 115200 / speed for each row. NOTE: row 0 holds 1047, so that a speed of 110 really
// gives 110 bit/s (768 would give 150).
const std::array<uint16_t, 10> divisorTable{1047, 384, 96, 48, 24, 12, 6, 3, 2, 1};
