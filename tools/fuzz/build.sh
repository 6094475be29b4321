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
#   tools/fuzz/run_all.sh 600     (every target for ten minutes, two at a time, with a table)
# The script also writes starting corpora (make_seeds.cpp) into build-fuzz/corpus.

# The script also writes starting corpora (make_seeds.cpp, make_host_seeds.cpp)
# into build-fuzz/corpus.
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

# Compiles each source (engine-relative path) unless its object is newer
# than it and every header; appends the objects to the named array.
compile_sources() {
  local -n into=$1
  shift
  local source src obj
  for source in "$@"; do
    src="$root/engine/$source"
    obj="$out/obj/$(echo "${source%.cpp}" | sed 's|^\.\./||' | tr '/' '_').o"
    into+=("$obj")
    if [ ! -f "$obj" ] || [ "$src" -nt "$obj" ] || [ -n "$(find "$root/engine" -name '*.h' -newer "$obj" -print -quit)" ]; then
      echo "compiling $source"
      "$cxx" "${flags[@]}" "${host_flags[@]}" -fsanitize=fuzzer-no-link -c "$src" -o "$obj" &
      while [ "$(jobs -rp | wc -l)" -ge 3 ]; do wait -n; done
    fi
  done
}

host_flags=()
objects=()
compile_sources objects "${sources[@]}"
wait
rm -f "$out/libbase_fuzz.a"
ar rcs "$out/libbase_fuzz.a" "${objects[@]}"

# The host layer the sound area's loaders and the message list need: the
# platform area, the system layers under it, the sound area and the sound
# test world (a working folder, the asynchronous loads without their worker,
# a device that mixes into memory).
host_sources=()
collect_library() {  # area folder, library name
  awk -v lib="engine_library($2" '$0 == lib {on = 1; next}
                                  on && /DEPS|^\)/ {on = 0}
                                  on && /\.cpp/ {print $1}' "$root/engine/$1/CMakeLists.txt" |
    while read -r source; do echo "$1/$source"; done
}
for pair in platform:engine_platform sys/win32:engine_sys_win32 sys/input:engine_sys_input \
            sys/audio:engine_sys_audio sound:engine_sound sound:engine_sound_test_support; do
  while read -r source; do
    host_sources+=("$source")
  done < <(collect_library "${pair%%:*}" "${pair#*:}")
done
read -r -a host_flags < <(pkg-config --cflags sdl2 openal)
host_objects=()
compile_sources host_objects "${host_sources[@]}"
wait
rm -f "$out/libhost_fuzz.a"
ar rcs "$out/libhost_fuzz.a" "${host_objects[@]}"
host_flags=()

for target in codec_decode_fuzz pipe_stream_fuzz codec_roundtrip_fuzz archive_fuzz text_loader_fuzz \
              script_fuzz entity_fuzz save_file_fuzz automation_fuzz session_fuzz; do
  echo "linking $target"
  "$cxx" "${flags[@]}" -fsanitize=fuzzer -I"$here" "$here/$target.cpp" "$out/libbase_fuzz.a" \
    -Wl,--wrap=_Z10fatalErrorPKcz -lpthread -ldl -o "$out/$target"
done

for target in sound_loader_fuzz dialog_database_fuzz message_list_fuzz; do
  echo "linking $target"
  "$cxx" "${flags[@]}" -fsanitize=fuzzer -I"$here" "$here/$target.cpp" "$out/libhost_fuzz.a" \
    "$out/libbase_fuzz.a" -Wl,--wrap=_Z10fatalErrorPKcz $(pkg-config --libs sdl2 openal) -lpthread -ldl \
    -o "$out/$target"
done

# The actor layer's test world (script machine, test actor class, recording
# host, the collision records the actors use), built on GoogleTest's fixture
# class.
support_objects=()
compile_sources support_objects collision_records/collision_result.cpp collision_records/collision_geometry.cpp \
  script/script_assembler.cpp script/script_test_support.cpp \
  actors/actor_test_support.cpp
wait
echo "linking actor_state_fuzz"
"$cxx" "${flags[@]}" -fsanitize=fuzzer -I"$here" "$here/actor_state_fuzz.cpp" "${support_objects[@]}" \
  "$out/libbase_fuzz.a" -Wl,--wrap=_Z10fatalErrorPKcz -lgtest -lpthread -ldl -o "$out/actor_state_fuzz"

echo "linking make_seeds"
"$cxx" "${flags[@]}" -fsanitize=fuzzer-no-link -I"$here" "$here/make_seeds.cpp" \
  "$out/libbase_fuzz.a" -Wl,--wrap=_Z10fatalErrorPKcz -lpthread -o "$out/make_seeds"
mkdir -p "$out/corpus/decode" "$out/corpus/pipe" "$out/corpus/roundtrip" "$out/corpus/archive" \
         "$out/corpus/text" "$out/corpus/saves" "$out/corpus/automation" \
         "$out/corpus/sound" "$out/corpus/dialog" "$out/corpus/messages"
"$out/make_seeds" "$out/corpus/decode" "$out/corpus/pipe" "$out/corpus/roundtrip"

echo "linking make_host_seeds"
"$cxx" "${flags[@]}" -fsanitize=fuzzer-no-link -I"$here" "$here/make_host_seeds.cpp" "$out/libhost_fuzz.a" \
  "$out/libbase_fuzz.a" -Wl,--wrap=_Z10fatalErrorPKcz $(pkg-config --libs sdl2 openal) -lpthread -ldl \
  -o "$out/make_host_seeds"
"$out/make_host_seeds" "$out/corpus/sound" "$out/corpus/dialog" "$out/corpus/messages"

# The shader-model-3 decoder and translator, with the OpenGL device for the
# compile mode (SM3_FUZZ_COMPILE=1): the device area's library sources.
#   build-fuzz/sm3_translate_fuzz -max_total_time=300 -timeout=10 build-fuzz/corpus/sm3
d3d9_sources=()
while read -r source; do
  d3d9_sources+=("$source")
done < <(collect_library sys/d3d9 engine_sys_d3d9)
read -r -a host_flags < <(pkg-config --cflags sdl2)
d3d9_objects=()
compile_sources d3d9_objects "${d3d9_sources[@]}"
wait
host_flags=()
echo "linking sm3_translate_fuzz"
"$cxx" "${flags[@]}" -fsanitize=fuzzer -I"$here" "$here/sm3_translate_fuzz.cpp" "${d3d9_objects[@]}" \
  "$out/libhost_fuzz.a" "$out/libbase_fuzz.a" -Wl,--wrap=_Z10fatalErrorPKcz \
  $(pkg-config --libs sdl2 SDL2_ttf) -lpthread -ldl -o "$out/sm3_translate_fuzz"
# The image file reader and the effect preprocessor and reader, on the same
# device-area objects.
#   build-fuzz/image_file_fuzz -max_total_time=300 -max_len=70000 build-fuzz/corpus/images
#   build-fuzz/effect_file_fuzz -max_total_time=300 build-fuzz/corpus/effects
for target in image_file_fuzz effect_file_fuzz; do
  echo "linking $target"
  "$cxx" "${flags[@]}" -fsanitize=fuzzer -I"$here" "$here/$target.cpp" "${d3d9_objects[@]}" \
    "$out/libhost_fuzz.a" "$out/libbase_fuzz.a" -Wl,--wrap=_Z10fatalErrorPKcz \
    $(pkg-config --libs sdl2 SDL2_ttf) -lpthread -ldl -o "$out/$target"
done
mkdir -p "$out/corpus/images" "$out/corpus/effects"
echo "linking make_sm3_seeds"
"$cxx" "${flags[@]}" -I"$root/tools" "$here/make_sm3_seeds.cpp" "$root/tools/sm3_assembler/sm3_assembler.cpp" \
  "$root/engine/sys/d3d9/sm3_tables.cpp" -o "$out/make_sm3_seeds"
mkdir -p "$out/corpus/sm3"
"$out/make_sm3_seeds" "$out/corpus/sm3"

# The tree kit's tree and wind readers: the kit's own sources only.
#   build-fuzz/tree_kit_fuzz -max_total_time=300 -timeout=10 build-fuzz/corpus/treekit
treekit_sources=()
while read -r source; do
  treekit_sources+=("$source")
done < <(collect_library sys/treekit treekit)
host_flags=(-I"$root/engine/sys")
treekit_objects=()
compile_sources treekit_objects "${treekit_sources[@]}"
wait
echo "linking tree_kit_fuzz"
"$cxx" "${flags[@]}" "${host_flags[@]}" -fsanitize=fuzzer "$here/tree_kit_fuzz.cpp" "${treekit_objects[@]}" \
  -o "$out/tree_kit_fuzz"
host_flags=()
echo "linking make_tree_kit_seeds"
"$cxx" "${flags[@]}" -I"$root/engine/sys" -I"$root/tools" "$here/make_tree_kit_seeds.cpp" \
  "$root/tools/treekit_writer/treekit_writer.cpp" "$root/tools/treekit_writer/sample_trees.cpp" \
  "${treekit_objects[@]}" -o "$out/make_tree_kit_seeds"
mkdir -p "$out/corpus/treekit"
"$out/make_tree_kit_seeds" "$out/corpus/treekit"

# The game-file loaders of the upper areas (skinned models with skeletons and
# animations, models, render packets, navigation blocks, sets, bitmap fonts,
# textures and materials, physics-object and soft-body sets, grass files) and
# the game's catalogue and profile file: every library source of the engine
# and game areas not compiled above, in one archive the links take what they
# need from. Linked with the layers above; the recording device and the
# working-folder helper come with the drawing layer's test fixture
# (GoogleTest's fixture class).
#   build-fuzz/skinned_model_fuzz -max_total_time=300 -timeout=10 build-fuzz/corpus/skinned
#   tools/fuzz/run_all.sh 600      (every target, one after another)
compiled=" ${sources[*]} ${host_sources[*]} ${d3d9_sources[*]} "
upper_sources=()
while read -r cmake; do
  folder="${cmake%/CMakeLists.txt}"
  folder="${folder#$root/}"
  case "$folder" in engine/*) area="${folder#engine/}" ;; *) area="../$folder" ;; esac
  for lib in $(sed -n 's/^ *engine_library(\([a-z0-9_]*\)$/\1/p' "$cmake"); do
    case "$lib" in *test_support | *_synthetic | road_support | treekit) continue ;; esac
    while read -r source; do
      case "$source" in '${PROJECT_SOURCE_DIR}'*) continue ;; esac
      [[ "$compiled" == *" $area/$source "* ]] && continue
      upper_sources+=("$area/$source")
    done < <(awk -v lib="engine_library($lib" '$0 == lib {on = 1; next}
                                               on && /DEPS|^\)/ {on = 0}
                                               on && /\.cpp/ {print $1}' "$cmake")
  done
done < <(find "$root/engine" "$root/game" -name CMakeLists.txt | sort)
read -r -a host_flags < <(pkg-config --cflags sdl2 openal SDL2_ttf)
host_flags+=(-I"$root/engine/sys" -I"$root/game")
upper_objects=()
compile_sources upper_objects "${upper_sources[@]}"
# The soft-body tests' skinned-model stand-in, which the physics target binds
# soft bodies and bone springs to.
compile_sources upper_objects softbody/skinned_model_fixture.cpp
wait
rm -f "$out/libupper_fuzz.a" "$out/libd3d9_fuzz.a" "$out/libtreekit_fuzz.a"
ar rcs "$out/libupper_fuzz.a" "${upper_objects[@]}"
ar rcs "$out/libd3d9_fuzz.a" "${d3d9_objects[@]}"
ar rcs "$out/libtreekit_fuzz.a" "${treekit_objects[@]}"
upper_libs=(-Wl,--start-group "$out/libupper_fuzz.a" "$out/libd3d9_fuzz.a" "$out/libtreekit_fuzz.a"
            "$out/libhost_fuzz.a" "$out/libbase_fuzz.a" -Wl,--end-group
            -Wl,--wrap=_Z10fatalErrorPKcz -lgtest $(pkg-config --libs sdl2 SDL2_ttf openal) -lpthread -ldl)
loader_targets=(skinned_model_fuzz model_file_fuzz render_packet_fuzz nav_block_fuzz set_file_fuzz
                bit_font_fuzz texture_material_fuzz physics_set_fuzz grass_file_fuzz catalogue_fuzz
                profile_fuzz)
for target in "${loader_targets[@]}"; do
  echo "linking $target"
  "$cxx" "${flags[@]}" "${host_flags[@]}" -fsanitize=fuzzer -I"$here" "$here/$target.cpp" "${upper_libs[@]}" \
    -o "$out/$target" &
  while [ "$(jobs -rp | wc -l)" -ge 3 ]; do wait -n; done
done
wait
for target in "${loader_targets[@]}"; do [ -x "$out/$target" ] || { echo "$target did not link"; exit 1; }; done

# Their starting corpora, from the project's writers and the content builder
# (make_loader_seeds.cpp).
writer_sources=()
for dir in anim_writer bfm_writer bvt_writer cib_writer effect_writer font_writer foliage_writer icon_writer \
           level_writer model_writer nav_writer package_writer phys_writer render_fixtures set_writer \
           softbody_writer treekit_writer sm3_assembler content_builder; do
  for source in "$root/tools/$dir"/*.cpp; do
    case "$source" in *_test.cpp | */build_content.cpp) continue ;; esac
    writer_sources+=("../tools/$dir/$(basename "$source")")
  done
done
writer_sources+=(../tools/catalogue_writer/catalogue_writer.cpp base/io/pod_test_writer.cpp
                 sound/sound_test_writer.cpp script/script_assembler.cpp)
host_flags+=(-I"$root/tools")
for dir in "$root"/tools/*/; do host_flags+=(-I"$dir"); done
writer_objects=()
compile_sources writer_objects "${writer_sources[@]}"
wait
echo "linking make_loader_seeds"
"$cxx" "${flags[@]}" "${host_flags[@]}" -fsanitize=fuzzer-no-link -I"$here" "$here/make_loader_seeds.cpp" \
  "${writer_objects[@]}" "${upper_libs[@]}" -o "$out/make_loader_seeds"
host_flags=()
"$out/make_loader_seeds" "$out/corpus"
