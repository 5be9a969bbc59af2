#!/usr/bin/env bash
# The install as a person makes it: installs the build into a temporary prefix, checks that the
# install manifest lists exactly what was installed, that the desktop files name the installed
# executable and that the entry validates, and starts the installed executable (--version, and an
# export probe of a generated clip) where the build and source trees cannot be reached.
# Usage: installed_application.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "${1:?usage: installed_application.sh BUILD_DIR SOURCE_DIR}" && pwd)
source=$(cd "${2:?usage: installed_application.sh BUILD_DIR SOURCE_DIR}" && pwd)
work=$(mktemp -d)
manifest="$build/install_manifest.txt"
# The install writes its manifest into the build tree: one from a person's own install is kept.
kept=
if [ -f "$manifest" ]; then
  kept="$work/manifest.kept"
  cp "$manifest" "$kept"
fi
finish() {
  if [ -n "$kept" ]; then cp "$kept" "$manifest"; else rm -f "$manifest"; fi
  rm -rf "$work"
}
trap finish EXIT
fail() {
  echo "installed_application: $*" >&2
  exit 1
}

prefix="$work/prefix"
# A staged package install (DESTDIR) refreshes no desktop cache: this one is no person's desktop.
DESTDIR= cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || {
  cat "$work/install.log" >&2
  fail "the install failed"
}

# The desktop's caches, refreshed by the install, are made from every application's files and are
# not the install's own.
installed() {
  find "$prefix" \( -type f -o -type l \) | grep -v -e "^$prefix/share/mime/[^/]*$" \
    -e "^$prefix/share/mime/[^p/][^/]*/" -e "/mimeinfo.cache$" -e "/icon-theme.cache$" | sort
}
diff <(sort "$manifest") <(installed) >"$work/manifest.diff" || {
  cat "$work/manifest.diff" >&2
  fail "the manifest (<) and the installed files (>) differ"
}

entry="$prefix/share/applications/com.virovadivirur.zoetra.desktop"
[ -x "$prefix/bin/zoetra" ] || fail "no executable"
grep -qx "Exec=$prefix/bin/zoetra %F" "$entry" || fail "the entry does not start the installed executable"
grep -qx "TryExec=$prefix/bin/zoetra" "$entry" || fail "the entry hides behind another executable"
grep -qx "Exec=$prefix/bin/zoetra" "$prefix/share/dbus-1/services/com.virovadivirur.zoetra.service" ||
  fail "the bus activation starts another executable"
icon=$(sed -n 's/^Icon=//p' "$entry")
[ -n "$icon" ] && [ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no icon '$icon'"
grep -q 'application/x-zoetra-project' "$entry" || fail "the entry does not open projects"
# The desktop's menus and file managers skip an entry their validator refuses.
desktop-file-validate "$entry" >"$work/validate.log" 2>&1 || {
  cat "$work/validate.log" >&2
  fail "the desktop entry does not validate"
}
grep -q '<glob pattern="\*.zoetra"/>' "$prefix/share/mime/packages/com.virovadivirur.zoetra.xml" ||
  fail "no project type for .zoetra"
if command -v update-mime-database >/dev/null; then
  grep -q '^application/x-zoetra-project:\*\.zoetra$' "$prefix/share/mime/globs" ||
    fail "the install left the file managers' type database without the project type"
fi

# Nothing installed looks for libraries in the trees.
while IFS= read -r -d '' file; do
  if head -c 4 "$file" | grep -q 'ELF' && readelf -d "$file" | grep -E 'R(UN)?PATH' | grep -qF -e "$build" -e "$source"; then
    fail "$file looks for libraries in the build tree: $(readelf -d "$file" | grep -E 'R(UN)?PATH')"
  fi
done < <(find "$prefix" -type f -print0)

# The clip is made before the trees go out of reach, by the build's own tool.
"$build/app/tools/zoetra-fixture-video" "$work/clip.mov" --size 64x48 --fps 10 --frames 10 >/dev/null
mkdir -p "$work/home"

# out_of_reach COMMAND...: runs the command with empty folders over the build and source trees, in
# a mount namespace of its own.
out_of_reach() {
  unshare --user --map-root-user --mount sh -c \
    'mount -t tmpfs none "$1" && mount -t tmpfs none "$2" && shift 2 && exec "$@"' sh "$build" "$source" "$@"
}
if ! out_of_reach true 2>/dev/null; then
  # Where the system refuses a namespace, the check of the run paths above stands for it.
  echo "installed_application: the trees stay in reach (no mount namespace here); the run paths were checked" >&2
  out_of_reach() { "$@"; }
fi
export QT_QPA_PLATFORM=offscreen HOME="$work/home" XDG_DATA_HOME="$work/home/share"
export XDG_CACHE_HOME="$work/home/cache" XDG_CONFIG_HOME="$work/home/config" ZOETRA_ONBOARDING=off
unset DISPLAY WAYLAND_DISPLAY

version=$(out_of_reach timeout 120 "$prefix/bin/zoetra" --version) || fail "--version failed"
[[ "$version" == "Zoetra "* ]] || fail "--version printed '$version'"

probe="$work/probe.gif"
ZOETRA_OPEN="$work/clip.mov" ZOETRA_EXPORT_PROBE="$probe" out_of_reach timeout 300 "$prefix/bin/zoetra" \
  >"$work/run.log" 2>&1 || {
  cat "$work/run.log" >&2
  fail "the export probe run failed"
}
# The probe's receipt names the frames it wrote, or an error.
grep -q '"written_frames": *[1-9]' "$probe.json" 2>/dev/null || {
  cat "$probe.json" "$work/run.log" >&2 2>/dev/null || true
  fail "the export probe did not succeed"
}
[ "$(head -c 6 "$probe")" = "GIF89a" ] || fail "the export probe wrote no GIF"
echo "installed into $prefix and ran from there: $version"
