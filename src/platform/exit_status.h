// SPDX-License-Identifier: GPL-2.0-or-later
// The exit statuses of the three programs, in one table: what kestro,
// kestro-convert and kestro-msgview return, what their --help texts and man
// pages name, and what the tests expect. The statuses past 2 are those of
// <sysexits.h> where one fits, so that a scheduler tells them apart.
#pragma once

namespace kestro {

// kestro: an ordinary run, or --check found nothing that would stop or
// mislead a run. kestro-convert: every input converted. kestro-msgview:
// every file shown.
inline constexpr int ExitOrdinary = 0;

// kestro --check found problems; kestro-convert could not read an input or
// write its output (the output file stays as it was); kestro-msgview could
// not show a file (the others are still shown).
inline constexpr int ExitWithProblems = 1;

// A usage error: nothing was touched.
inline constexpr int ExitUsage = 2;

// kestro: the node directory named with -C is missing, no directory, or may
// not be searched (EX_NOINPUT: cannot open input).
inline constexpr int ExitNoNodeDirectory = 66;

// kestro: the lock file .kestro.lock in the node directory is not the
// running user's own regular file; nothing was read or written
// (EX_CANTCREAT).
inline constexpr int ExitLockRefused = 73;

// kestro --init: the new node directory cannot be made there (a directory
// that holds anything already, or a file the host refused) (EX_CANTCREAT,
// as for the lock file).
inline constexpr int ExitCannotCreate = 73;

// kestro: the run's work was done, its output was not (EX_IOERR).
inline constexpr int ExitOutputLost = 74;

// kestro: another run holds the node directory and --no-wait was given
// (EX_TEMPFAIL).
inline constexpr int ExitBusy = 75;

// kestro: run by root in a node directory that belongs to another user; it
// touched nothing (EX_NOPERM).
inline constexpr int ExitNotPermitted = 77;

// kestro: the run stopped at a failure, with the failure line.
inline constexpr int ExitFailure = 255;

// Any program: signal `signal` ended it, as a shell reports it.
constexpr int ExitOnSignal(int signal) { return 128 + signal; }

}  // namespace kestro
