// The keeper between a test and each child it starts: a small process that
// is the child's parent and the subreaper of everything the child starts,
// so that the child's own children, even those in a session of their own
// or handed on by a parent that ended, remain its descendants. It ends them
// all when the test asks or when the test's thread that started it ends
// (the test process killed among it): no death signal or process group
// reaches a grandchild that way. The test learns of the child through the
// keeper's notes.
#pragma once
#include <sys/types.h>

#include <mutex>

// What the keeper tells the test, in order: the child's pid (or -errno when
// it could not be forked), then each stop, continuation and its end.
enum KeeperNoteKind : int { kNoteChildPid, kNoteStopped, kNoteContinued, kNoteEnded };
struct KeeperNote {
    int kind;
    int value;  // the pid, or the end's wait status
};
// The test's one order: end the child and all it started, then leave.
constexpr char kKeeperEndAll = 'E';

// Held from making a start's descriptors to closing this process's copies
// of the child's ends: a child forked meanwhile on another thread that does
// not exec would keep them open for its whole life.
std::unique_lock<std::mutex> hold_child_forks();

// Forks the keeper, which forks the child (call it holding
// hold_child_forks()). In the child: 0, with *keeper its parent and the
// signal mask this thread had. In this process: the keeper's pid, or -1,
// with *channel this process's end, on which the notes come. The keeper
// never returns; it sends the child first_signal when the starting thread
// ends, then ends everything within 10 s.
pid_t fork_kept_child(int first_signal, pid_t* keeper, int* channel);
