// The call log's own lines of a call (the platform adds the date, the time and the
// node): its start, once the caller is known, and its end, from the exit procedure,
// whatever ended the call. A run that ends before its call begins has no such line.
#pragma once

// "start", the caller's name, local or remote, the port, the speed, the character set.
void logCallStart();
// "end", the caller's fields as at the start, then the colour choice, the answers
// right and wrong, the percentage right, the minutes played, how the call ended, the
// exit code and the top-ten place won.
void logCallEnd();
