// SPDX-License-Identifier: GPL-2.0-or-later
// A shared library under libarchive's soname that has none of libarchive's
// functions, as a broken or foreign install could leave first in the
// library path: the nodelist test runs kestro with it found first.
extern "C" int kestro_not_libarchive() { return 13; }
