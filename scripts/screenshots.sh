#!/usr/bin/env bash
# Pictures of the manager's windows and dialogs for the README, drawn under a virtual X server.
# Builds only the picture program (configuring the build folder first when needed).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh xvfb xauth
[ -f build/build.ninja ] ||
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELDRA_WERROR=ON >/dev/null
cmake --build build --target veldra-screenshots veldra-manager -j "$(nproc)" >/dev/null
mkdir -p docs/screenshots
(cd build/manager/ui && xvfb-run -a -s "-screen 0 1280x1024x24" ./veldra-screenshots "$OLDPWD/docs/screenshots")
ls -l docs/screenshots
