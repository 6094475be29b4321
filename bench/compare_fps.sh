#!/usr/bin/env bash
# Frames a second of two builds side by side, both at the same moment under
# the same load: the first lake at 800 x 600 on the wall clock (bench_soak:
# at the wheel, aiming, retrieving, fighting) and the front end's places
# (bench_frame_profile: the profiles station and the main menu on the yard,
# the level select, the store; plain frames on the wall clock, no profile).
#
#   bench/compare_fps.sh BASE_BUILD NEW_BUILD [OUT_FOLDER] [SOAK_MINUTES]
#
# BASE_BUILD and NEW_BUILD are build folders (e.g. a checkout of the older
# commit's ./build and this checkout's ./build) holding bench/bench_soak
# and, for the front end, bench/bench_frame_profile; a build without the
# latter is measured on the lake only, unless FRONT_BASE names another
# build folder of the same sources with the profile program (an older
# commit before it existed: build the commit that added it on top of that
# one). SOAK_MINUTES (6 by default) are game
# minutes; the soak stops at the first fish landed. Each pair of programs
# runs at once, one process per build, so both meet the same load; the
# load averages are printed before and after. On a busy machine the figures
# are the busy machine's: say so with them.
set -uo pipefail
base=${1:?base build folder}
new=${2:?new build folder}
out=${3:-$(mktemp -d)}
minutes=${4:-6}
mkdir -p "$out"
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null

echo "# load before: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) processors"
"$base/bench/bench_soak" "$minutes" --run 0 --until-fish >"$out/soak_base.txt" 2>&1 &
pb=$!
"$new/bench/bench_soak" "$minutes" --run 0 --until-fish >"$out/soak_new.txt" 2>&1 &
pn=$!
wait "$pb" "$pn"
echo "# load after the lake: $(cut -d' ' -f1-3 /proc/loadavg)"
for which in base new; do
  echo "== lake, $which:"
  grep -E "^# frames a second on the wall clock|first fish|fish landed" "$out/soak_$which.txt" | tail -3
done

places=profiles,menu,levels,store
pids=()
for which in base new; do
  dir=${FRONT_BASE:-$base}
  [ "$which" = new ] && dir=$new
  if [ -x "$dir/bench/bench_frame_profile" ]; then
    "$dir/bench/bench_frame_profile" --places "$places" --frames 40 --no-kinds >"$out/front_$which.txt" 2>&1 &
    pids+=($!)
  fi
done
[ ${#pids[@]} -gt 0 ] && wait "${pids[@]}"
echo "# load after the front end: $(cut -d' ' -f1-3 /proc/loadavg)"
for which in base new; do
  [ -f "$out/front_$which.txt" ] || continue
  echo "== front end, $which:"
  grep -E "^== " "$out/front_$which.txt"
done
echo "# the programs' whole output: $out"
