#pragma once

// The help command: a full-screen viewer of the help text that pages with the cursor keys,
// Page Up, Page Down, Home and End, prints the text to a file or device on P, and ends on
// Esc with the last page left on the screen. Without any terminal it writes the text to
// standard output instead.
void FullHelp();

// The help text on standard output, each line ended by CR LF, as the viewer prints it.
void WriteHelpText();
