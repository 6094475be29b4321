#!/usr/bin/env bash
# Builds the codec fuzz targets with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer. Separate from the CMake build and from CI; run
# by hand:
#   tools/fuzz/build.sh [build folder]        (default: build-fuzz in the checkout)
#   build-fuzz/codec_decode_fuzz -max_total_time=300 -timeout=10 build-fuzz/corpus/decode
#   build-fuzz/pipe_stream_fuzz  -max_total_time=300 -timeout=10 build-fuzz/corpus/pipe
#   build-fuzz/codec_roundtrip_fuzz -max_total_time=300 -timeout=10 build-fuzz/corpus/roundtrip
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

# The base sources the codecs need (streams, files, heap, strings, errors).
sources=(fatal_error string_utils str_list rem_heap qx_array engine_string
         stream stream_printf stream_scanf memory_stream text_stream debug_stream
         threads codec codec_bits codec_pipe lzw_codec rle_codec fibonacci_codec
         huffman_codec dbc_codec burrows_wheeler_codec move_to_front_codec
         armour_codec cheesy_cipher content_name message_hooks pod_archive package
         file_system file_system_disk file_handle_cache file_stream_read
         file_stream_write random vector scalar_math angles quaternion matrix
         matrix4 xform)

objects=()
for name in "${sources[@]}"; do
  src=$(echo "$root"/engine/base/*/"$name.cpp")
  obj="$out/obj/$name.o"
  objects+=("$obj")
  if [ ! -f "$obj" ] || [ "$src" -nt "$obj" ] || [ -n "$(find "$root/engine/base" -name '*.h' -newer "$obj" -print -quit)" ]; then
    echo "compiling $name.cpp"
    "$cxx" "${flags[@]}" -fsanitize=fuzzer-no-link -c "$src" -o "$obj" &
    while [ "$(jobs -rp | wc -l)" -ge 3 ]; do wait -n; done
  fi
done
wait
rm -f "$out/libbase_fuzz.a"
ar rcs "$out/libbase_fuzz.a" "${objects[@]}"

for target in codec_decode_fuzz pipe_stream_fuzz codec_roundtrip_fuzz; do
  echo "linking $target"
  "$cxx" "${flags[@]}" -fsanitize=fuzzer -I"$here" "$here/$target.cpp" "$out/libbase_fuzz.a" \
    -Wl,--wrap=_Z10fatalErrorPKcz -lpthread -o "$out/$target"
done

echo "linking make_seeds"
"$cxx" "${flags[@]}" -fsanitize=fuzzer-no-link -I"$here" "$here/make_seeds.cpp" \
  "$out/libbase_fuzz.a" -Wl,--wrap=_Z10fatalErrorPKcz -lpthread -o "$out/make_seeds"
mkdir -p "$out/corpus/decode" "$out/corpus/pipe" "$out/corpus/roundtrip"
"$out/make_seeds" "$out/corpus/decode" "$out/corpus/pipe" "$out/corpus/roundtrip"
