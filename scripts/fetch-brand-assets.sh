#!/usr/bin/env bash
# Fills the asset cache the build copies into the resource bundle: the interface faces (Mona Sans
# as TTFs named by PostScript name, JetBrains Mono from the Debian package), the captions' stand-in
# face (Anton) and the icon set's SVG files. Usage: fetch-brand-assets.sh <cache folder>. Idempotent; never fails the set-up: offline,
# the bundle simply has no fonts or icons and the application runs on system faces.
set -uo pipefail
cache=${1:?cache folder}
mkdir -p "$cache/Fonts" "$cache/Icons"

mona_version=5.3.0
anton_version=5.3.0
icons_version=2.1.1
# The icon files the application's symbol table names, and those the inspector names directly; the
# "-fill" ones come from the filled set.
regular_icons=(
  arrow-counter-clockwise arrow-line-down arrow-square-left arrow-line-left arrow-square-right
  arrow-line-right arrows-clockwise arrows-out-simple arrow-square-out arrow-line-up arrow-u-up-left
  circles-three checkerboard check moon sun desktop check-circle caret-down caret-right caret-up
  caret-up-down circle-half command crop file copy dots-three-circle warning eye eye-slash eyedropper
  smiley film-strip film-slate folder folder-plus folder-open gauge gear-six hand-grabbing hand-palm
  info lock lock-open dots-six-vertical magnifying-glass minus-circle magnifying-glass-minus palette
  paperclip paper-plane-tilt paint-brush image image-square images plus magnifying-glass-plus
  rows-plus-top folder-dashed record screencast arrow-fat-left arrow-fat-right stack-simple scissors
  sliders-horizontal sparkle gif stack download-simple frame-corners grid-nine stethoscope text-aa
  trash video-camera magic-wand x x-circle repeat selection play-circle arrows-out-cardinal
  arrows-left-right drop-half square text-b text-italic hand-waving shield-check
  arrows-out-line-horizontal caret-line-left caret-line-right flag flag-checkered file-plus export
  database cpu heart
)
fill_icons=(
  check-circle-fill circle-fill minus-circle-fill pause-fill play-fill record-fill skip-back-fill
  skip-forward-fill stop-circle-fill stop-fill x-circle-fill
)

python=/usr/bin/python3
[ -x "$python" ] || python=python3

have_all() {
  for f in MonaSans-Regular MonaSans-Medium MonaSans-SemiBold JetBrainsMono-Regular JetBrainsMono-Medium \
    Anton-Regular; do
    [ -s "$cache/Fonts/$f.ttf" ] || return 1
  done
  for f in "${regular_icons[@]}" "${fill_icons[@]}"; do
    [ -s "$cache/Icons/$f.svg" ] || return 1
  done
}
have_all && exit 0

for face in Regular Medium; do
  src=/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-$face.ttf
  [ -f "$src" ] && cp "$src" "$cache/Fonts/JetBrainsMono-$face.ttf"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! command -v npm >/dev/null || ! (cd "$work" && npm pack --silent "@fontsource/mona-sans@$mona_version" \
  "@fontsource/anton@$anton_version" "@phosphor-icons/core@$icons_version" >/dev/null 2>&1); then
  echo "brand assets: npm packages unavailable; the bundle will have no Mona Sans faces or icons" >&2
  exit 0
fi
mkdir -p "$work/mona" "$work/anton" "$work/icons"
tar xzf "$work/fontsource-mona-sans-$mona_version.tgz" -C "$work/mona"
tar xzf "$work/fontsource-anton-$anton_version.tgz" -C "$work/anton"
tar xzf "$work/phosphor-icons-core-$icons_version.tgz" -C "$work/icons"

for f in "${regular_icons[@]}"; do cp "$work/icons/package/assets/regular/$f.svg" "$cache/Icons/"; done
for f in "${fill_icons[@]}"; do cp "$work/icons/package/assets/fill/$f.svg" "$cache/Icons/"; done

# The package's faces are named after its variable master ("MonaSansExtraLight-…"); the registry
# looks faces up by PostScript name, so each weight becomes a TTF named as the application asks.
"$python" - "$work/mona/package/files" "$cache/Fonts" <<'PY' || echo "brand assets: Mona Sans conversion failed" >&2
import sys
from fontTools.ttLib import TTFont
src, dst = sys.argv[1], sys.argv[2]
for weight, style in ((400, "Regular"), (500, "Medium"), (600, "SemiBold")):
    font = TTFont(f"{src}/mona-sans-latin-{weight}-normal.woff2")
    font.flavor = None
    names = font["name"]
    legacy_family = "Mona Sans" if style == "Regular" else f"Mona Sans {style}"
    for record in list(names.names):
        if record.nameID in (1, 2, 3, 4, 6, 16, 17):
            names.removeNames(nameID=record.nameID)
    for name_id, text in ((1, legacy_family), (2, "Regular"), (3, f"MonaSans-{style};fontsource"),
                          (4, f"Mona Sans {style}"), (6, f"MonaSans-{style}"), (16, "Mona Sans"), (17, style)):
        names.setName(text, name_id, 3, 1, 0x409)
        names.setName(text, name_id, 1, 0, 0)
    font.save(f"{dst}/MonaSans-{style}.ttf")
PY
# Anton keeps its own names ("Anton-Regular", family "Anton"); only the web container goes.
"$python" - "$work/anton/package/files/anton-latin-400-normal.woff2" "$cache/Fonts/Anton-Regular.ttf" <<'PY' ||
import sys
from fontTools.ttLib import TTFont
font = TTFont(sys.argv[1])
font.flavor = None
font.save(sys.argv[2])
PY
  echo "brand assets: Anton conversion failed" >&2
exit 0
