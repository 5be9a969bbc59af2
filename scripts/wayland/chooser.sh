#!/bin/sh
# Stands in for the person at the portal's chooser: notes that it was asked, then picks the output
# named on the first line of the file $ZOETRA_CHOOSER_ANSWER, or refuses (exits without an answer)
# when it names none. Where the file holds more lines, each question takes one: the person answers
# differently when asked again.
echo asked >> "${ZOETRA_CHOOSER_LOG:-/dev/null}"
file=${ZOETRA_CHOOSER_ANSWER:-/dev/null}
answer=$(head -n 1 "$file" 2>/dev/null)
if [ "$(wc -l < "$file" 2>/dev/null || echo 0)" -gt 1 ]; then
  tail -n +2 "$file" > "$file.next" && mv "$file.next" "$file"
fi
[ -n "$answer" ] || exit 1
echo "$answer"
