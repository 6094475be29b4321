#!/usr/bin/env bash
# Builds the codec fuzz targets with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer. Separate from the CMake build and from CI; run
# by hand:
#   tools/fuzz/build.sh [build folder]        (default: build-fuzz in the checkout)
#   build-fuzz/codec_decode_fuzz -max_total_time=300 -timeout=10 build-fuzz/corpus/decode
#   build-fuzz/pipe_stream_fuzz  -max_total_time=300 -timeout=10 build-fuzz/corpus/pipe
#   build-fuzz/codec_roundtrip_fuzz -max_total_time=300 -timeout=10 build-fuzz/corpus/roundtrip
#   build-fuzz/archive_fuzz -max_total_time=300 -timeout=10 build-fuzz/corpus/archive
#   build-fuzz/text_loader_fuzz -max_total_time=300 -timeout=10 build-fuzz/corpus/text
#   build-fuzz/save_file_fuzz -max_total_time=300 -timeout=10 build-fuzz/corpus/saves
#   build-fuzz/automation_fuzz -max_total_time=300 -timeout=10 build-fuzz/corpus/automation
# The script also writes starting corpora (make_seeds.cpp) into build-fuzz/corpus.
# Fatal errors go through a wrapper (fuzz_support.h): each target names the
# ones corrupt input may raise; any other is reported as a crash.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
out="${1:-$root/build-fuzz}"
cxx="${CXX:-clang++-14}"
command -v "$cxx" >/dev/null || cxx=clang++
mkdir -p "$out/obj"

flags=(-std=c++20 -O1 -g -Wall -Wextra -Wno-unused-parameter -ffp-contract=off
       -fno-omit-frame-pointer -fno-strict-aliasing -DENGINE_ASSERTS=1
       -fsanitize=address,undefined -fno-sanitize-recover=all
       -I"$root/engine")

# The library sources of the areas whose loaders have targets: every source
# of engine_base, engine_entity, engine_script, engine_actors and
# engine_dynamics as their CMakeLists.txt name them.
sources=()
for area in base entity script actors dynamics; do
  while read -r source; do
    sources+=("$area/$source")
  done < <(awk '/^engine_library\(engine_(base|entity|script|actors|dynamics)$/ {on = 1; next}
                on && /DEPS|^\)/ {on = 0}
                on && /\.cpp/ {print $1}' "$root/engine/$area/CMakeLists.txt")
done
# Save storage and the automation syntax, for save_file_fuzz and automation_fuzz.
sources+=(platform/save_storage.cpp platform/message_list.cpp sys/win32/saved_games_folder.cpp
          gamebase/automation_syntax.cpp)

# The socket layer and the session sources of engine/network (its factory
# sync needs the game base, which no target links).
sources+=(sys/net/net_address.cpp sys/net/socket.cpp network/session_packets.cpp network/network_session.cpp)

objects=()
for source in "${sources[@]}"; do
  src="$root/engine/$source"
  obj="$out/obj/$(echo "${source%.cpp}" | tr '/' '_').o"
  objects+=("$obj")
  if [ ! -f "$obj" ] || [ "$src" -nt "$obj" ] || [ -n "$(find "$root/engine" -name '*.h' -newer "$obj" -print -quit)" ]; then
    echo "compiling $source"
    "$cxx" "${flags[@]}" -fsanitize=fuzzer-no-link -c "$src" -o "$obj" &
    while [ "$(jobs -rp | wc -l)" -ge 3 ]; do wait -n; done
  fi
done
wait
rm -f "$out/libbase_fuzz.a"
ar rcs "$out/libbase_fuzz.a" "${objects[@]}"

for target in codec_decode_fuzz pipe_stream_fuzz codec_roundtrip_fuzz archive_fuzz text_loader_fuzz \
              script_fuzz entity_fuzz save_file_fuzz automation_fuzz; do

              script_fuzz entity_fuzz session_fuzz; do
  echo "linking $target"
  "$cxx" "${flags[@]}" -fsanitize=fuzzer -I"$here" "$here/$target.cpp" "$out/libbase_fuzz.a" \
    -Wl,--wrap=_Z10fatalErrorPKcz -lpthread -ldl -o "$out/$target"
done

echo "linking make_seeds"
"$cxx" "${flags[@]}" -fsanitize=fuzzer-no-link -I"$here" "$here/make_seeds.cpp" \
  "$out/libbase_fuzz.a" -Wl,--wrap=_Z10fatalErrorPKcz -lpthread -o "$out/make_seeds"
mkdir -p "$out/corpus/decode" "$out/corpus/pipe" "$out/corpus/roundtrip" "$out/corpus/archive" \
         "$out/corpus/text" "$out/corpus/saves" "$out/corpus/automation"
"$out/make_seeds" "$out/corpus/decode" "$out/corpus/pipe" "$out/corpus/roundtrip"
