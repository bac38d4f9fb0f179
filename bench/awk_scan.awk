# SPDX-License-Identifier: GPL-2.0-or-later
# The request scan written in awk: the peer bench/run times kestro against.
# It does the scan's work on mailer logs and nothing else (no screen, no
# tones, no answers): it counts the lines read, keeps the operator name of
# the last "SysOp:" line (from column 20), and for every "IMFILREQ" line
# reads on to the next line holding "From 1" to "From 6", takes the address
# from column 18 up to the comma, and prints the entry of every request from
# outside the own net in the pending list's shape (CR LF lines). A last line
# "# ..." tells how many lines and requests there were.
#
#   LC_ALL=C mawk -v own=2:250/ -f bench/awk_scan.awk LOG...
#
# As in the scan, the lines passed over on the way to a From line are not
# counted, a log that ends first ends the request, and a From line with no
# comma at or after column 18 stops with an error.

function trim(text) {
  sub(/^ +/, "", text)
  sub(/ +$/, "", text)
  return text
}

function without_cr(line) {
  sub(/\r$/, "", line)
  return line
}

function request(line, address, comma) {
  address = substr(line, 18)
  comma = index(address, ",")
  if (comma == 0) {
    printf "awk_scan: no comma in the From line %d of %s\n", FNR, FILENAME > "/dev/stderr"
    stopped = 1
    exit
  }
  if (own == "" || index(line, own)) return
  print trim(substr(address, 1, comma - 1) "  |" sysop "   |")
  queued++
}

BEGIN {
  ORS = "\r\n"
  own = trim(own)
}

FNR == 1 { seeking = 0 }

seeking {
  if ($0 ~ /From [1-6]/) {
    seeking = 0
    request(without_cr($0))
  }
  next
}

{ lines++ }

index($0, "SysOp:") { sysop = trim(substr(without_cr($0), 20)) }

index($0, "IMFILREQ") { seeking = 1 }

END {
  if (stopped) exit 2
  print "# " lines + 0 " lines, " queued + 0 " requests from outside the own net"
}
