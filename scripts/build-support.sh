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
  if [ "$1" = test ]; then minutes_2=40; minutes_8=12; else minutes_2=20; minutes_8=6; fi
  local jobs=$(( $2 < 1 ? 1 : $2 ))
  echo $(( jobs >= 8 ? minutes_8 : (minutes_2 * 2 + jobs - 1) / jobs ))
}

# build_with_progress <test|run> <build folder> <jobs> [targets...]: builds, showing one progress
# line that updates in place on a terminal and a line every 10% otherwise; the compiler's
# messages pass through. A build of many steps first says how long it may take.
build_with_progress() {
  local kind=$1 build=$2 jobs=$3; shift 3
  local status tty=0 minutes
  [ -t 2 ] && tty=1
  minutes=$(build_minutes "$kind" "$jobs")
  set +e
  NINJA_STATUS="[%f/%t %es] " cmake --build "$build" -j "$jobs" ${1:+--target "$@"} 2>&1 |
    awk -v tty="$tty" -v minutes="$minutes" -v jobs="$jobs" -v build="$build" '
      match($0, /^\[[0-9]+\/[0-9]+ [0-9.]+s\] /) {
        split(substr($0, 2, RLENGTH - 3), f, /[\/ ]/)
        if (!announced && f[2] >= 50) {
          announced = 1
          printf "Building %d steps in %s: from an empty compiler cache this takes about %d min on %d cores; cached steps go much faster.\n", f[2], build, minutes, jobs > "/dev/stderr"
        }
        percent = int(100 * f[1] / f[2])
        if (tty) printf "\rBuilding: %d of %d steps (%d%%), %d s ", f[1], f[2], percent, f[3] > "/dev/stderr"
        else if (f[2] >= 50 && percent >= next_report) {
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
