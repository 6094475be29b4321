#!/usr/bin/env bash
# Runs every fuzz target that build.sh made for the given number of seconds
# each, at most two at a time, and prints per target the executions, the
# final coverage (cov: edges, ft: features) and the crashes found.
#   tools/fuzz/run_all.sh <seconds> [build folder] [target ...]
#   tools/fuzz/run_all.sh 600                      (all targets, 10 minutes each)
#   JOBS=1 tools/fuzz/run_all.sh 60 build-fuzz skinned_model_fuzz nav_block_fuzz
# Each target runs in libFuzzer's fork mode with one worker and goes on past
# crashes, timeouts and running out of memory, so that faults already known
# do not end a long run; every input that broke it is kept under
# <build folder>/runs/<time>/<target>/ (crash-*, timeout-*, oom-*), beside the
# target's log. Corpora grow in <build folder>/corpus/<name>.
set -euo pipefail

seconds="${1:?usage: run_all.sh <seconds> [build folder] [target ...]}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
out="$(cd "${2:-$root/build-fuzz}" && pwd)"
shift $(( $# >= 2 ? 2 : 1 ))
jobs_at_once="${JOBS:-2}"

# target, corpus folder, extra options (the loaders whose fatal errors unwind
# past what they allocated run without leak checks: a fatal error ends the
# process, so what it leaves behind is no leak).
table=(
  "codec_decode_fuzz decode -max_len=70000 -timeout=20"
  "pipe_stream_fuzz pipe -timeout=10"
  "codec_roundtrip_fuzz roundtrip -timeout=10"
  "archive_fuzz archive -timeout=10"
  "text_loader_fuzz text -timeout=10"
  "script_fuzz script -timeout=10"
  "entity_fuzz entity -timeout=10 -detect_leaks=0"
  "save_file_fuzz saves -timeout=10"
  "automation_fuzz automation -timeout=10"
  "session_fuzz session -timeout=10"
  "sound_loader_fuzz sound -timeout=10"
  "dialog_database_fuzz dialog -timeout=10"
  "message_list_fuzz messages -timeout=10 -detect_leaks=0"
  "actor_state_fuzz actor_state -timeout=10"
  "sm3_translate_fuzz sm3 -timeout=10"
  "image_file_fuzz images -max_len=70000 -timeout=10"
  "effect_file_fuzz effects -timeout=10"
  "tree_kit_fuzz treekit -timeout=10"
  "skinned_model_fuzz skinned -timeout=10 -detect_leaks=0"
  "model_file_fuzz models -timeout=10 -detect_leaks=0"
  "render_packet_fuzz packets -timeout=10 -detect_leaks=0"
  "nav_block_fuzz nav -timeout=10"
  "set_file_fuzz sets -timeout=10 -detect_leaks=0"
  "bit_font_fuzz fonts -timeout=10 -detect_leaks=0"
  "texture_material_fuzz textures -timeout=10 -detect_leaks=0"
  "physics_set_fuzz physics -timeout=10 -detect_leaks=0"
  "grass_file_fuzz grass -timeout=10"
  "catalogue_fuzz catalogue -timeout=10"
  "profile_fuzz profile -timeout=10"
)

wanted=("$@")
run="$out/runs/$(date +%Y%m%d-%H%M%S)"
mkdir -p "$run"
selected=()
for row in "${table[@]}"; do
  read -r target corpus options <<<"$row"
  [ -x "$out/$target" ] || continue
  if [ ${#wanted[@]} -gt 0 ] && [[ " ${wanted[*]} " != *" $target "* ]]; then continue; fi
  selected+=("$row")
done

run_one() {
  local target="$1" corpus="$2" options="$3" asan="${ASAN_OPTIONS:-}"
  mkdir -p "$out/corpus/$corpus" "$run/$target"
  # Fork mode's workers are whole processes: without leak checks the
  # sanitizer's own check when each one exits must go too.
  [[ " $options " == *" -detect_leaks=0 "* ]] && asan="${asan:+$asan:}detect_leaks=0"
  # shellcheck disable=SC2086
  ASAN_OPTIONS="$asan" "$out/$target" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time="$seconds" -artifact_prefix="$run/$target/" $options \
    "$out/corpus/$corpus" >"$run/$target.log" 2>&1 || true
}

for row in "${selected[@]}"; do
  read -r target corpus options <<<"$row"
  echo "running $target for ${seconds}s"
  run_one "$target" "$corpus" "$options" &
  while [ "$(jobs -rp | wc -l)" -ge "$jobs_at_once" ]; do wait -n || true; done
done
wait

printf '\n%-24s %12s %8s %8s %8s %8s %8s\n' target executions cov ft crashes timeouts ooms
for row in "${selected[@]}"; do
  read -r target corpus options <<<"$row"
  # Fork mode's status lines: "#<executions>: cov: <c> ft: <f> ... oom/timeout/crash: <o>/<t>/<c> ...".
  line="$(grep -aoE '#[0-9]+: cov: [0-9]+ ft: [0-9]+ .*oom/timeout/crash: [0-9]+/[0-9]+/[0-9]+' \
          "$run/$target.log" | tail -1 || true)"
  executions="$(sed -nE 's/^#([0-9]+):.*/\1/p' <<<"$line")"
  cov="$(sed -nE 's/.* cov: ([0-9]+) .*/\1/p' <<<"$line")"
  ft="$(sed -nE 's/.* ft: ([0-9]+) .*/\1/p' <<<"$line")"
  counts="$(sed -nE 's|.*oom/timeout/crash: ([0-9]+)/([0-9]+)/([0-9]+).*|\1 \2 \3|p' <<<"$line")"
  read -r ooms timeouts crashes <<<"${counts:-- - -}"
  printf '%-24s %12s %8s %8s %8s %8s %8s\n' "$target" "${executions:--}" "${cov:--}" "${ft:--}" \
    "$crashes" "$timeouts" "$ooms"
done
echo
echo "logs and kept inputs: $run"
for row in "${selected[@]}"; do
  read -r target corpus options <<<"$row"
  found="$(ls "$run/$target" 2>/dev/null | wc -l)"
  [ "$found" -eq 0 ] && continue
  echo "$target: $found inputs kept; first reports:"
  grep -ahE '^==[0-9]+== ?ERROR|SUMMARY: |runtime error|unexpected fatal error' "$run/$target.log" \
    | sed -E 's/^==[0-9]+==//' | sort | uniq -c | sort -rn | head -5 | sed 's/^/    /'
done
