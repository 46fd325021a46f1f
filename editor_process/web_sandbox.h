// Whether WebKit's sandbox for its web process can work here. WebKit puts that process in a
// bubblewrap sandbox when asked to, and aborts the whole program when bubblewrap cannot start
// (no bwrap, a chroot whose root is no mount point, a container that forbids namespaces). So
// the process asks bubblewrap itself first, with the kinds of isolation WebKit uses, and keeps
// the sandbox on wherever that works.
#pragma once

// True when a bubblewrap sandbox starts and runs a program to its end. [main thread; waits
// for that program]
bool web_sandbox_usable();
