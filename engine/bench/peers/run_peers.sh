#!/usr/bin/env bash
# Peer benchmark: our engine against gifski, ffmpeg, gifsicle and ImageMagick on PNG frames.
# Prints for each the file size, the whole-process wall time (best of RUNS) and the SSIM against
# the source frames, both over the red, green and blue planes (what peers are usually compared by;
# it weighs blue noise as much as green) and over luma alone. Every GIF is decoded at the source's
# frame rate, so frames an encoder merged into a longer delay are compared as a viewer sees them;
# the last column counts the frames compared, which must equal the source's.
#
#   engine/bench/peers/run_peers.sh [FRAMES_DIR]
#
# Without a folder it makes 480x270 footage from a camera clip that a Debian package ships
# (opencv-doc's vtest.avi, fetched with apt-get download, not installed), or from ffmpeg's
# testsrc2 when that package cannot be had. Environment: RUNS (default 3), FPS (default 10),
# FRAMES (default 100), BUILD_DIR (default build/bench), WORK_DIR (default build/peers).
set -euo pipefail
cd "$(dirname "$0")/../../.."
root=$(pwd)
runs=${RUNS:-3}
fps=${FPS:-10}
frame_count=${FRAMES:-100}
build=${BUILD_DIR:-$root/build/bench}
work=${WORK_DIR:-$root/build/peers}
mkdir -p "$work"

say() { printf '%s\n' "$*" >&2; }

# ---- tools ------------------------------------------------------------------
need_apt=()
command -v gifsicle >/dev/null || need_apt+=(gifsicle)
[ -x /usr/bin/convert-im6.q16 ] || [ -x /usr/bin/magick ] || need_apt+=(imagemagick)
command -v ffmpeg >/dev/null || need_apt+=(ffmpeg)
dpkg-query -W -f='${Status}' libpng-dev 2>/dev/null | grep -q 'install ok installed' || need_apt+=(libpng-dev)
if [ ${#need_apt[@]} -gt 0 ]; then
  say "installing ${need_apt[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${need_apt[@]}" >&2
fi
# A stand-in "convert" may sit earlier in PATH; use ImageMagick's own binary.
if [ -x /usr/bin/convert-im6.q16 ]; then im=/usr/bin/convert-im6.q16; else im=/usr/bin/magick; fi

gifski="$work/npm/node_modules/gifski/bin/debian/gifski"
if [ ! -x "$gifski" ]; then
  say "installing the npm package gifski"
  npm install --silent --no-audit --no-fund --prefix "$work/npm" gifski@1.7.1 >&2
fi

say "building the engine's driver in $build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZOETRA_ENGINE_ONLY=ON -DZOETRA_TESTS=OFF \
  -DZOETRA_BENCH=ON >/dev/null
cmake --build "$build" --target zt_png_encode -j "${JOBS:-4}" >/dev/null
ours="$build/engine/bench/peers/zt_png_encode"

# ---- footage ----------------------------------------------------------------
frames="$work/frames"
rm -rf "$frames"
mkdir -p "$frames"
if [ $# -ge 1 ]; then
  i=0
  while IFS= read -r f; do
    i=$((i + 1))
    ln -s "$(realpath "$f")" "$frames/$(printf '%06d' "$i").png"
  done < <(find "$1" -maxdepth 1 -name '*.png' | sort)
  [ "$i" -gt 0 ] || { say "no PNG frames in $1"; exit 1; }
  source_name="$1"
else
  clip="$work/vtest.avi"
  if [ ! -f "$clip" ]; then
    (cd "$work" && rm -rf deb && mkdir deb && cd deb && apt-get download opencv-doc >/dev/null 2>&1 &&
      dpkg-deb --fsys-tarfile opencv-doc_*.deb | tar -x --wildcards -O '*/examples/data/vtest.avi' >"$clip") ||
      rm -f "$clip"
    rm -rf "$work/deb"
  fi
  scale="scale=480:270:force_original_aspect_ratio=increase,crop=480:270"
  if [ -s "$clip" ]; then
    source_name="vtest.avi (opencv-doc), 480x270"
    ffmpeg -v error -i "$clip" -frames:v "$frame_count" -vf "fps=$fps,$scale" "$frames/%06d.png"
  else
    source_name="ffmpeg testsrc2 + mandelbrot, 480x270"
    ffmpeg -v error -f lavfi -i "testsrc2=size=480x270:rate=$fps" -f lavfi -i "mandelbrot=size=480x270:rate=$fps" \
      -filter_complex "[0:v][1:v]blend=all_mode=average" -frames:v "$frame_count" "$frames/%06d.png"
  fi
fi
count=$(find "$frames" -name '*.png' | wc -l)
delay=$(( (100 + fps / 2) / fps ))

# ---- encoders ---------------------------------------------------------------
out="$work/out"
rm -rf "$out"
mkdir -p "$out"

# The driver's defaults are the application's (Wu, not enhanced, optimize, temporal 5, strength 100).
ours_with() { local out=$1; shift; "$ours" --colors 256 --dither 3 --delay "$delay" "$@" "$frames" "$out"; }
run_ours() { ours_with "$1"; }
run_ours_enhanced() { ours_with "$1" --enhanced; }
run_ours_median() { ours_with "$1" --quantizer median_cut; }
run_ours_median_enhanced() { ours_with "$1" --quantizer median_cut --enhanced; }
run_ours_plain() { ours_with "$1" --temporal 0; }
run_ours_half() { ours_with "$1" --strength 50 --temporal 0; }
run_ours_undithered() { ours_with "$1" --dither 0 --temporal 0; }
ffmpeg_with() {
  ffmpeg -v error -y -framerate "$fps" -i "$frames/%06d.png" \
    -vf "split[a][b];[a]palettegen=max_colors=256[p];[b][p]paletteuse=dither=$2" "$1"
}
run_ffmpeg() { ffmpeg_with "$1" floyd_steinberg; }
run_ffmpeg_undithered() { ffmpeg_with "$1" none; }
run_gifski() { "$gifski" --quiet --fps "$fps" -o "$1" "$frames"/*.png; }
run_gifsicle() {
  local tmp="$out/gifsicle-frames"
  rm -rf "$tmp" && mkdir -p "$tmp"
  "$im" "$frames"/*.png +adjoin "$tmp/%06d.gif"
  gifsicle --colors 256 --dither -O3 --loopcount=forever --delay "$delay" "$tmp"/*.gif -o "$1"
}
run_imagemagick() { "$im" -delay "$delay" -loop 0 "$frames"/*.png -dither FloydSteinberg +map "$1"; }

now_ns() { date +%s%N; }

# ssim_of GIF FORMAT: the mean SSIM of all frames in that pixel format (rgb24 is compared plane by
# plane as gbrp; gray is luma); ssim_frames: how many frames the last call compared.
ssim_stats="$out/ssim.txt"
ssim_of() {
  rm -f "$ssim_stats"
  ffmpeg -nostats -i "$1" -framerate "$fps" -i "$frames/%06d.png" \
    -lavfi "[0:v]fps=$fps,format=$2[a];[1:v]format=$2[b];[a][b]ssim=stats_file=$ssim_stats" -f null - 2>&1 |
    grep -o 'All:[0-9.]*' | tail -1 | cut -d: -f2
}
ssim_frames() { if [ -f "$ssim_stats" ]; then wc -l <"$ssim_stats"; else echo 0; fi; }

printf '\nFootage: %s, %d frames at %d fps; 256 colours, Floyd-Steinberg, one global palette where the\n' \
  "$source_name" "$count" "$fps"
printf 'tool has the choice; wall time is the best of %d whole-process runs on %d cores.\n\n' "$runs" "$(nproc)"
printf 'The last two rows, without dither, compare palettes and colour mapping alone.\n\n'
row='%-38s %12s %9s %9s %9s %7s\n'
printf "$row" "encoder" "bytes" "seconds" "SSIM RGB" "SSIM Y" "frames"
for name in ours ours_enhanced ours_median ours_median_enhanced ours_plain ours_half ffmpeg gifski gifsicle imagemagick \
  ours_undithered ffmpeg_undithered; do
  case $name in
    ours) label="zoetra (app defaults: Wu, temporal 5)" ;;
    ours_enhanced) label="zoetra Wu + enhanced" ;;
    ours_median) label="zoetra median cut" ;;
    ours_median_enhanced) label="zoetra median cut + enhanced" ;;
    ours_plain) label="zoetra Wu, temporal off" ;;
    ours_half) label="zoetra strength 50, temporal off" ;;
    ours_undithered) label="zoetra, no dither, temporal off" ;;
    ffmpeg) label="ffmpeg palettegen+paletteuse" ;;
    ffmpeg_undithered) label="ffmpeg, no dither" ;;
    gifski) label="gifski 1.7.1 (quality 90)" ;;
    gifsicle) label="ImageMagick frames + gifsicle -O3" ;;
    imagemagick) label="ImageMagick +map" ;;
  esac
  file="$out/$name.gif"
  best=""
  for ((r = 0; r < runs; r++)); do
    start=$(now_ns)
    if ! "run_$name" "$file" 2>"$out/$name.log"; then
      best="failed"
      break
    fi
    elapsed=$(( $(now_ns) - start ))
    if [ -z "$best" ] || [ "$elapsed" -lt "$best" ]; then best=$elapsed; fi
  done
  if [ "$best" = "failed" ]; then
    printf "$row" "$label" "-" "failed" "-" "-" "-"
    continue
  fi
  luma=$(ssim_of "$file" gray)
  rgb=$(ssim_of "$file" rgb24)
  printf "$row" "$label" "$(stat -c %s "$file")" "$(awk -v ns="$best" 'BEGIN { printf "%.3f", ns / 1e9 }')" \
    "$rgb" "$luma" "$(ssim_frames)/$count"
done
