#!/bin/sh
# Doxygen input filter: the headers' plain comments as documentation. The
# opening comment block describes the file; a comment on lines of its own
# describes what follows; a comment after a declaration describes it.
awk '
  BEGIN { top = 1 }
  top && /^\/\/ ?/ { if (!started) { print "/// @file"; started = 1 } sub(/^\/\/ ?/, "/// "); print; next }
  { top = 0 }
  /^[ \t]*\/\/\// { print; next }
  /^[ \t]*\/\/ ?/ { sub(/\/\/ ?/, "/// "); print; next }
  /;[ \t]+\/\/ / { sub(/;[ \t]+\/\/ /, "; ///< "); print; next }
  { print }
' "$1"
