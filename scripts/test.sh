#!/usr/bin/env bash
# Installs what is missing, builds with the web site's roots on loopback, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build-tests -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSORVHELP_SITE_ROOT_FR=http://127.0.0.1:47831 \
    -DSORVHELP_SITE_ROOT_EN=http://127.0.0.1:47832 \
    -DSORVHELP_SECURE_SITE_ROOT=https://127.0.0.1:47833
cmake --build build-tests -j"$(nproc)"
ctest --test-dir build-tests --output-on-failure --timeout 600 -j2
# The core under the sanitizers once, and each fuzz target for a bounded time.
scripts/fuzz.sh
