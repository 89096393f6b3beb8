// The program's own state that lives as long as its process: the console's
// pending output and the kinds of the standard handles, the file layer's
// handle states and last error. MS-DOS starts each run of the program
// afresh; the tests run many programs in one process, and their one reset
// (tests/support/reset_machine.h) calls these between them. Nothing in the
// program calls them, so the MS-DOS build drops them at the link.
#ifndef QZ_SYSTEM_LAYER_RESET_H
#define QZ_SYSTEM_LAYER_RESET_H

// Drops what waits for standard output and forgets the handles' kinds.
void con_reset();
// Forgets every handle's mode and end mark, the cut Ctrl-Z and the last error.
void file_reset();

#endif
