#pragma once
// The seccomp filter of a confined reader (Linux): no program started, few kinds of socket, no
// look into another process, and what the kernel's Landlock interface cannot refuse, refused
// here instead.

namespace nuvro {

// Loads the filter for good, for every thread of the process, for a kernel whose Landlock
// interface is landlockAbi (0 for none). Before Landlock 3, which rules truncation, no file is
// truncated by name or opened with O_TRUNC (ftruncate stays: the engine sizes its lock files with
// it, and a filter cannot tell one descriptor's file from another's). Before Landlock 6, which
// scopes signals, no signal goes to another process (probing one with signal 0 stays: the
// engine's lock manager looks for dead owners that way). False when the system refused it.
bool LoadReaderSystemCallFilter(int landlockAbi);

} // namespace nuvro
