#!/usr/bin/env bash
# scripts/run starts the application in the caller's folder with its arguments as given: a
# relative project path names what it names there, and options reach the application unchanged,
# with a display and on the virtual one. A copy of the script runs in a stand-in clone whose
# dependency step, build and virtual display do nothing but pass on; its application prints the
# folder it runs in and its arguments, one a line.
#
# Usage: RunScriptTest.sh <source folder>
set -euo pipefail
source_dir=$1

work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
clone=$work/clone
stand_ins=$work/bin
caller=$work/caller
mkdir -p "$clone/scripts" "$clone/build/release/app" "$stand_ins" "$caller/projects/My Project.zaltro"
cp "$source_dir/scripts/run" "$clone/scripts/run"
printf '#!/bin/sh\nexit 0\n' >"$clone/scripts/deps"
printf 'build_with_progress() { :; }\n' >"$clone/scripts/build-support.sh"
printf '#!/bin/sh\nexit 0\n' >"$stand_ins/cmake"
# xvfb-run -a -s "<server options>" <program> <arguments...>
printf '#!/bin/sh\nshift 3\nexec "$@"\n' >"$stand_ins/xvfb-run"
printf '#!/bin/sh\npwd -P\nfor argument in "$@"; do printf "%%s\\n" "$argument"; done\n' >"$clone/build/release/app/zaltro"
chmod +x "$clone/scripts/run" "$clone/scripts/deps" "$stand_ins/cmake" "$stand_ins/xvfb-run" "$clone/build/release/app/zaltro"

arguments=("projects/My Project.zaltro" -platform offscreen --style=Fusion ./Missing.zaltro)
expected=$(cd "$caller" && pwd -P; printf '%s\n' "${arguments[@]}")
failed=0
for display in ":99" ""; do
  # Started by a relative path from the caller's folder, as a user in a project folder would.
  if ! seen=$(cd "$caller" && PATH="$stand_ins:$PATH" DISPLAY="$display" WAYLAND_DISPLAY="" \
      ../clone/scripts/run "${arguments[@]}" 2>/dev/null); then
    echo "scripts/run failed (DISPLAY=\"$display\")"
    failed=1
    continue
  fi
  if [[ "$seen" != "$expected" ]]; then
    printf 'DISPLAY="%s": the application saw\n%s\nbut should see\n%s\n' "$display" "$seen" "$expected"
    failed=1
  fi
done
exit "$failed"
