#!/bin/sh
# Stands in for the person at the portal's chooser: notes that it was asked, then picks the output
# named in the file $ZOETRA_CHOOSER_ANSWER, or refuses (exits without an answer) when it names none.
echo asked >> "${ZOETRA_CHOOSER_LOG:-/dev/null}"
answer=$(cat "${ZOETRA_CHOOSER_ANSWER:-/dev/null}" 2>/dev/null)
[ -n "$answer" ] || exit 1
echo "$answer"
