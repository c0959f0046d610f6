#pragma once
// The seccomp filter of the reader's opener of outside files (outside_opener.h), Linux. The
// opener reads requests from the confined reader, which may be running hostile code, and judges
// them outside the confinement: should a crafted request ever take it over, it can do no more
// than serve requests does. Every system call not listed is refused with EPERM, so a call
// missed here fails the one request that made it instead of killing the opener.

namespace nuvro {

// Loads the filter for good on the calling process, whose requests arrive on, and whose answers
// leave by, the socket requests, and which passes the launcher's requests on to the reader
// through the socket readerInput (reading them from a descriptor of its own). False when the
// system refused it.
bool LoadOutsideOpenerFilter(int requests, int readerInput);

} // namespace nuvro
