#!/usr/bin/env bash
# Builds slowfs (installs libfuse3 with apt-get when it is missing). Output: build/slowfs/slowfs
set -euo pipefail
cd "$(dirname "$0")/../.."
if ! pkg-config --exists fuse3 2>/dev/null; then
  apt-get install -y libfuse3-dev fuse3 pkg-config >/dev/null
fi
mkdir -p build/slowfs
cc -O2 -Wall -Wextra -o build/slowfs/slowfs tools/slowfs/slowfs.c $(pkg-config --cflags --libs fuse3)
echo build/slowfs/slowfs
