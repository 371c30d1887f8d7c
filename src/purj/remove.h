// The two ways the remover removes its operands: one by one, or as whole trees walked
// depth-first. Both follow the program-wide settings, ask the prompts, print -v lines and set
// exit_status on any failure; neither ever follows a symbolic link.
#pragma once

namespace purj {

// Removes each name of operands[0..count) by itself, in order. Failures are reported and
// counted; nothing here ends the program except a prompt that cannot be shown.
void remove_operands(char **operands, int count);

// Removes the trees of the null-terminated `operands` in one walk, files before the
// directories holding them. An operand that names a symbolic link with a trailing slash is
// refused as "Not a directory" and nothing behind the link is touched. Ends the program with status 1 when the walk cannot be opened
// (silently with -f when a name is missing), when it meets a walk error, or when it fails
// to finish.
void remove_trees(char **operands);

}  // namespace purj
