// The test hook on the system-call table (syscall.h): counts the calls of
// each name and makes the Nth call of a name fail with a chosen errno, as
// the system would. Names are the calls' own: "open", "read", "write",
// "rename", "renameat2", "link", "unlink", "fsync", "opendir", "readdir",
// "poll", "fork", "execvp", "waitpid", ... (os_syscall_name lists them).
//
// Every use of the name counts, the console's terminal output included
// ("write"), so set the fault just before the step it is meant for.
#pragma once

// From now on, the nth call (1 for the next one) of the system call `name`
// fails with `error` and does nothing else; every later call of that name
// fails too when `sticky` is true, as a full disk goes on refusing. Another
// os_fault_set on the same name replaces its fault. Returns false when no
// call has that name.
bool os_fault_set(const char* name, long nth, int error, bool sticky = false);

// Turns every fault off.
void os_fault_clear();

// Calls of `name` since the start or the last os_fault_set or
// os_fault_clear that named it (all of them for os_fault_clear); -1 for an
// unknown name.
long os_syscall_count(const char* name);

// The name of entry i of the table, or nullptr beyond the last.
const char* os_syscall_name(int i);
