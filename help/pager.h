#pragma once

// The help command: a full-screen viewer of the help text, on every row of the terminal,
// that pages with the cursor keys, Page Up, Page Down, Home and End, prints the text to a
// file or device on P, and ends on Esc or Q with the last page left on the screen. Without
// a terminal of at least 80 by 24 it writes the text to standard output instead, after a
// line that names "vokt --help".
void FullHelp();

// The help text on standard output, each line ended by CR LF, as the viewer prints it.
void WriteHelpText();
