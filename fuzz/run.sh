#!/usr/bin/env bash
# Builds the fuzz targets with clang in build-fuzz/ and runs each one from
# its corpus, failing on any finding (crash, leak, hang, sanitizer report,
# broken host check).
#
#   bash fuzz/run.sh ci [SECONDS]          replay the corpora and regression
#                                          inputs, then fuzz each target for
#                                          SECONDS (default 60)
#   bash fuzz/run.sh long [SECONDS] [JOBS] [TARGET...]
#                                          fuzz each target (default all:
#                                          runtime files write
#                                          asf) for SECONDS
#                                          (default 3600) in JOBS processes
#                                          (default 6, at most 6)
#   bash fuzz/run.sh coverage              line coverage of the library (src/)
#                                          and the FFmpeg runtime reached by
#                                          each target's inputs (committed and
#                                          found), in build-fuzz-coverage/
#
# New inputs go to build-fuzz/corpus/TARGET, findings to
# build-fuzz/findings/; the committed corpora are only read.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-ci}
case "$mode" in
ci) seconds=${2:-60} jobs=1 ;;
long) seconds=${2:-3600} jobs=${3:-6} ;;
coverage) ;;
*)
  echo "usage: fuzz/run.sh ci [SECONDS] | long [SECONDS] [JOBS] [TARGET...] | coverage" >&2
  exit 2
  ;;
esac

if [ "$mode" = coverage ]; then
  # The targets with their replay main, instrumented for source coverage.
  cover=$PWD/build-fuzz-coverage
  flags="-fprofile-instr-generate -fcoverage-mapping"
  cmake -S . -B "$cover" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
  cmake --build "$cover" -j"$(($(nproc) < 8 ? $(nproc) : 8))" --target fuzz_runtime fuzz_files \
    fuzz_write >/dev/null
  for target in runtime files write; do
    binary=$cover/fuzz/fuzz_$target
    [ -x "$binary" ] || continue
    rm -f "$cover/$target".profraw
    inputs=(fuzz/corpus/$target fuzz/regressions/$target)
    [ -d build-fuzz/corpus/$target ] && inputs+=(build-fuzz/corpus/$target)
    LLVM_PROFILE_FILE=$cover/$target.profraw "$binary" "${inputs[@]}" >/dev/null 2>&1
    llvm-profdata merge -sparse "$cover/$target.profraw" -o "$cover/$target.profdata"
    # Lines covered per part: the library's src/ and the FFmpeg runtime,
    # from the report's total over each part's own files (the report names
    # files relative to what they share, so a part is chosen by its path).
    for part in src runtimes/ffmpeg; do
      # The runtime target holds no FFmpeg runtime (and a path the binary
      # has no file of would give the report of all of it).
      [ "$target" = runtime ] && [ "$part" = runtimes/ffmpeg ] && continue
      llvm-cov report "$binary" -instr-profile="$cover/$target.profdata" "$PWD/$part" |
        awk -v target="$target" -v part="$part/" '
          $1 == "TOTAL" && $8 > 0 {
            printf "fuzz_%s: %s lines %d of %d (%.1f%%)\n", target, part, $8 - $9, $8, 100 * ($8 - $9) / $8
          }'
    done
  done
  exit 0
fi
[ "$jobs" -le 6 ] || jobs=6
targets=(runtime files write asf)
if [ "$mode" = long ] && [ $# -gt 3 ]; then
  targets=("${@:4}")
fi
for target in "${targets[@]}"; do
  case "$target" in
  runtime | files | write | asf) ;;
  *)
    echo "fuzz/run.sh: no target $target (runtime, files, write, asf)" >&2
    exit 2
    ;;
  esac
done

root=$PWD
build=$root/build-fuzz
cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSRA_FUZZ=ON >/dev/null
cmake --build "$build" -j"$(($(nproc) < 8 ? $(nproc) : 8))"

if [ "$mode" = ci ]; then
  # Every committed input once: the corpora and the regression inputs.
  ctest --test-dir "$build" --output-on-failure
fi

mkdir -p "$build/findings"
status=0
for target in "${targets[@]}"; do
  binary=$build/fuzz/fuzz_$target
  [ -x "$binary" ] || continue
  work=$build/corpus/$target
  logs=$build/logs/$target
  mkdir -p "$work" "$logs"
  options=(-max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -print_final_stats=1
    -artifact_prefix="$build/findings/$target-")
  [ "$target" = files ] && options+=(-dict="$root/fuzz/asf.dict" -max_len=65536)
  [ "$target" = asf ] && options+=(-dict="$root/fuzz/asf.dict" -max_len=16384)
  [ "$target" = runtime ] && options+=(-max_len=4096)
  if [ "$jobs" -gt 1 ]; then
    options+=(-jobs="$jobs" -workers="$jobs")
  fi
  printf '\n=== fuzz_%s: %s s, %s process(es)\n' "$target" "$seconds" "$jobs"
  # The job logs go to their own directory (libFuzzer writes fuzz-N.log
  # into the current one).
  if (cd "$logs" && rm -f fuzz-*.log &&
    "$binary" "${options[@]}" "$work" "$root/fuzz/corpus/$target" \
      "$root/fuzz/regressions/$target" >"$logs/main.log" 2>&1); then
    result=ok
  else
    result=FINDING
    status=1
  fi
  # Executions summed over the processes, the best coverage any reached.
  runs=$(cat "$logs"/*.log | awk '/stat::number_of_executed_units/ { n += $2 } END { print n + 0 }')
  cov=$(cat "$logs"/*.log | grep -o ' cov: [0-9]*' | awk '{ print $2 }' | sort -n | tail -1 || true)
  edges=$(cat "$logs"/*.log | grep -o '([0-9]* inline' | tr -dc '0-9\n' |
    sort -n | tail -1 || true)
  echo "fuzz_$target: $result, $runs executions, coverage ${cov:-0} of ${edges:-0} edges"
  if [ "$result" != ok ]; then
    grep -h -B2 -A30 -E "ERROR|runtime error|host check failed|runtime not clean" "$logs"/*.log | head -80 || true
    ls -l "$build/findings"
  fi
done
exit "$status"
