#pragma once

// The statuses the program ends with, and the one text that tells them: the help shows it
// as it stands, the manual page and the README's table are made from its rows (a test
// keeps the README in step).

#include <string_view>

// Every file was done.
inline constexpr int StatusDone = 0;
// The EPS check found a file that does not conform, and nothing else went wrong.
inline constexpr int StatusNotConforming = 1;
// Anything else went wrong: a file that could not be done, an error on the command line.
inline constexpr int StatusFailed = 2;

// The body of the help's section on exit statuses, lines of the help text. A line indented
// by 3 is prose; a row of the table is indented by 5 and gives its status, then, from
// column 14, its meaning, which lines indented by 13 go on with.
inline constexpr std::string_view ExitStatusLines[] = {
    "   VOKT ends with one of these statuses, which a script can test. A fatal",
    "   input/output or memory error ends it at once, with the line \"Runtime",
    "   error NNN at PLACE.\" on standard output and the DOS code NNN as status.",
    "",
    "     0       every file was done (a report that finds a file without binary",
    "             part, or no EPS at all, has done that file)",
    "     1       /v found a file that does not conform, and nothing else went",
    "             wrong",
    "     2       anything else went wrong: a named file that cannot be opened,",
    "             read or written, a wild card that matches nothing, a file",
    "             refused in a batch (which goes on with the next file), an error",
    "             on the command line (nothing is then written), no Ghostscript",
    "             or one older than 9.50; also the fatal error \"file not found\"",
    "     3       path not found",
    "     4       too many open files",
    "     5       access denied: also a directory where a file was expected, or a",
    "             read-only file to be written",
    "     6       invalid handle",
    "     17      a rename across file systems (DOS \"not same device\")",
    "     32      a file that another run holds (sharing violation)",
    "     100     a file ended before a read was complete (short read)",
    "     101     disk full or write error, standard output included",
    "     103     file not open",
    "     105     file not open for output",
    "     150     the disk is write-protected",
    "     152     drive not ready: also a drive letter that names no folder",
    "     156     seek error: a move on a pipe or a device",
    "     160     device write fault: the print spooler failed",
    "     162     hardware fault: a host error with no DOS equivalent",
    "     203     out of memory",
    "     255     interrupted by Ctrl-C (or SIGTERM)",
    "     128+n   ended by signal n (SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM...)",
    "             after the clean-up of Ctrl-C, as the shell reports it; the help",
    "             viewer puts the terminal back first",
};
