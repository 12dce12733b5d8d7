# Shared by scripts/run and scripts/test: a build with a progress line and, when it has much to
# do, how long it takes; the compiler cache's hit rate.

# ccache_counts: "hits misses" of the compiler cache so far (0 0 without ccache).
ccache_counts() {
  if ! command -v ccache >/dev/null; then echo "0 0"; return; fi
  ccache --print-stats 2>/dev/null | awk '
    $1 == "direct_cache_hit" || $1 == "preprocessed_cache_hit" { hits += $2 }
    $1 == "cache_miss" { misses += $2 }
    END { print hits + 0, misses + 0 }'
}

# ccache_hit_rate "<hits misses before>": the hit rate since then, e.g. "612 of 640 hits (95%)".
ccache_hit_rate() {
  local before_hits before_misses hits misses
  read -r before_hits before_misses <<<"$1"
  read -r hits misses < <(ccache_counts)
  hits=$((hits - before_hits)); misses=$((misses - before_misses))
  if [ $((hits + misses)) -eq 0 ]; then echo "nothing compiled"; return; fi
  echo "$hits of $((hits + misses)) hits ($((100 * hits / (hits + misses)))%)"
}

# build_minutes <test|run> <jobs>: minutes a build from nothing takes with an empty compiler
# cache, from measurements on 2 and 8 cores (fewer cores take proportionally longer).
build_minutes() {
  local minutes_2 minutes_8
  if [ "$1" = test ]; then minutes_2=10; minutes_8=4; else minutes_2=6; minutes_8=2; fi
  local jobs=$(( $2 < 1 ? 1 : $2 ))
  echo $(( jobs >= 8 ? minutes_8 : (minutes_2 * 2 + jobs - 1) / jobs ))
}

# build_with_progress <test|run> <build folder> <jobs> [targets...]: builds, showing one progress
# line that updates in place on a terminal and a line every 10% otherwise; the compiler's
# messages pass through. A build of many steps first says how long it may take.
build_with_progress() {
  local kind=$1 build=$2 jobs=$3; shift 3
  local status
  set +e
  NINJA_STATUS="[%f/%t %es] " cmake --build "$build" -j "$jobs" ${1:+--target "$@"} 2>&1 |
    show_build_progress "$kind" "$build" "$jobs"
  status=${PIPESTATUS[0]}
  set -e
  return "$status"
}

# show_build_progress <test|run> <build folder> <jobs>: reads ninja's output line by line.
show_build_progress() {
  local kind=$1 build=$2 jobs=$3 tty=0 announced=0 next_report=0 line done total seconds percent
  [ -t 2 ] && tty=1
  local pattern='^\[([0-9]+)/([0-9]+) ([0-9]+)(\.[0-9]*)?s\] '
  while IFS= read -r line; do
    if [[ ! $line =~ $pattern ]]; then
      printf '%s\n' "$line" >&2
      continue
    fi
    done=${BASH_REMATCH[1]} total=${BASH_REMATCH[2]} seconds=${BASH_REMATCH[3]}
    [ "$total" -lt 50 ] && continue
    if [ $announced -eq 0 ]; then
      announced=1
      echo "Building $total steps in $build: from an empty compiler cache this takes about $(build_minutes "$kind" "$jobs") min on $jobs cores; cached steps go much faster." >&2
    fi
    percent=$((100 * done / total))
    if [ $tty -eq 1 ]; then
      printf '\rBuilding: %d of %d steps (%d%%), %d s ' "$done" "$total" "$percent" "$seconds" >&2
    elif [ $percent -ge $next_report ]; then
      printf 'Building: %d of %d steps (%d%%), %d s\n' "$done" "$total" "$percent" "$seconds" >&2
      next_report=$((percent - percent % 10 + 10))
    fi
  done
  [ $tty -eq 1 ] && [ $announced -eq 1 ] && printf '\n' >&2
  return 0
}
