#!/bin/bash
# Builds xdg-desktop-portal-wlr 0.7.0 from Debian's own source package with two changes: accept a compositor
# that offers shared-memory buffers but no dmabuf (sway on the pixman renderer, a machine without a GPU),
# and say where the shared display stands in Start's reply, as the portal's interface asks and later
# releases of the portal do (0.7.0 places every display at 0, 0 and names it a window), so that the
# tests can tell two displays of one size apart.
# The source comes from the archive the system's apt already uses (its deb lines, read as deb-src), through
# a private apt state; the system's apt configuration is not touched.
#   xdpw-build.sh [OUTDIR]   prints the path of the built executable (default OUTDIR: a folder of
#                            ~/.cache/zoetra/wayland-portal named after the patches and this script)
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
patches=("$HERE/xdpw-shm-only.patch" "$HERE/xdpw-stream-position.patch")
# The build's key: the patches and this recipe. Other ones build into a folder of their own: a
# checkout with older ones may be running its tests on the build it made meanwhile.
stamp=$(cat "${patches[@]}" "$HERE/$(basename "$0")" | sha256sum | cut -c1-12)
W=${1:-${XDG_CACHE_HOME:-$HOME/.cache}/zoetra/wayland-portal/$stamp}; A=$W/apt
# A build is used only when it was made from these patches to the end (the key is written last): an
# earlier build in the same folder (OUTDIR given, or the folder of before the key, unpatched), or
# one that stopped halfway, is built again, never taken silently.
if [ -x "$W/build/xdg-desktop-portal-wlr" ] && [ "$(cat "$W/key" 2>/dev/null)" = "$stamp" ]; then
  echo "$W/build/xdg-desktop-portal-wlr"
  exit 0
fi
rm -f "$W/key"
mkdir -p "$A/lists/partial" "$A/cache/archives/partial" "$A/sources.list.d"
# the system's deb sources, as deb-src (deb822 files and one-line lists alike)
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] && sed 's/^Types: *deb$/Types: deb-src/' "$f" > "$A/sources.list.d/$(basename "$f")"
done
[ -f /etc/apt/sources.list ] && sed -n 's/^deb /deb-src /p' /etc/apt/sources.list > "$A/sources.list" || : > "$A/sources.list"
APT=(-o Dir::Etc::SourceList="$A/sources.list" -o Dir::Etc::SourceParts="$A/sources.list.d"
     -o Dir::State::Lists="$A/lists" -o Dir::Cache="$A/cache")
# Another install under way (the lock held) is waited for: giving up here left the Wayland tests
# skipped for the whole run.
DEBIAN_FRONTEND=noninteractive "$HERE/../apt-waiting.sh" apt-get install -y -q --no-install-recommends \
  dpkg-dev meson ninja-build pkg-config gcc patch libpipewire-0.3-dev libwayland-dev wayland-protocols \
  libsystemd-dev libinih-dev libgbm-dev libdrm-dev > "$W.apt.log" 2>&1 || { cat "$W.apt.log" >&2; exit 1; }
apt-get "${APT[@]}" update > "$A/update.log" 2>&1
cd "$W"; rm -rf src build
apt-get "${APT[@]}" source --download-only xdg-desktop-portal-wlr=0.7.0-1 > "$A/source.log" 2>&1
dpkg-source -x xdg-desktop-portal-wlr_0.7.0-1.dsc src > "$A/extract.log" 2>&1
(cd src && cat "${patches[@]}" | patch -p1 --forward > "$A/patch.log" && grep -q 'using shm only' src/screencast/screencast.c &&
  grep -q 'xdg_output_handle_logical_position' src/screencast/wlr_screencast.c)
meson setup build src -Dsd-bus-provider=libsystemd -Dman-pages=disabled > "$W/meson.log" 2>&1
ninja -C build >> "$W/meson.log" 2>&1
echo "$stamp" > "$W/key"
echo "$W/build/xdg-desktop-portal-wlr"
