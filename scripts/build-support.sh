# Shared by scripts/run and scripts/test: the build estimate, a progress line, the cache's hit rate.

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

# say_build_estimate <test|run> <jobs> <build folder> [target]: before a build that has much to do,
# how long it takes from nothing on this machine's core count (measured on 2 and 8 cores, empty cache).
say_build_estimate() {
  local kind=$1 jobs=$2 build=$3 target=${4:-} steps
  steps=$(NINJA_STATUS="[%f/%t] " ninja -C "$build" -n $target 2>/dev/null | grep -c '^\[' || true)
  [ "${steps:-0}" -lt 50 ] && return 0
  local minutes_2 minutes_8
  if [ "$kind" = test ]; then minutes_2=40; minutes_8=12; else minutes_2=20; minutes_8=6; fi
  local estimate=$(( jobs >= 8 ? minutes_8 : minutes_2 * 2 / (jobs < 2 ? 1 : jobs) ))
  [ "$estimate" -lt 1 ] && estimate=1
  echo "Building $steps steps in $build: up to about $estimate min on $jobs cores from an empty compiler cache, far less when the cache has them." >&2
}

# build_with_progress <build folder> <jobs> [targets...]: builds, showing one progress line that
# updates in place on a terminal and a line every 10% otherwise; the compiler's messages pass through.
build_with_progress() {
  local build=$1 jobs=$2; shift 2
  local status tty=0
  [ -t 2 ] && tty=1
  set +e
  NINJA_STATUS="[%f/%t %es] " cmake --build "$build" -j "$jobs" ${1:+--target "$@"} 2>&1 |
    awk -v tty="$tty" '
      match($0, /^\[[0-9]+\/[0-9]+ [0-9.]+s\] /) {
        split(substr($0, 2, RLENGTH - 3), f, /[\/ ]/)
        percent = int(100 * f[1] / f[2])
        if (tty) printf "\rBuilding: %d of %d steps (%d%%), %d s ", f[1], f[2], percent, f[3] > "/dev/stderr"
        else if (percent >= next_report) {
          printf "Building: %d of %d steps (%d%%), %d s\n", f[1], f[2], percent, f[3] > "/dev/stderr"
          next_report = percent - percent % 10 + 10
        }
        fflush()
        next
      }
      { print > "/dev/stderr"; fflush() }
      END { if (tty) printf "\n" > "/dev/stderr" }'
  status=${PIPESTATUS[0]}
  set -e
  return "$status"
}
