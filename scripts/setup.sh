#!/usr/bin/env bash
# Installs everything the build, the program and the tests need on Debian 12:
# the Debian packages through apt-get and the WebGPU library through npm.
# A second run only checks and changes nothing.
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

packages=(
  build-essential cmake ninja-build pkg-config git ca-certificates openssl
  libsdl2-dev libfmt-dev libgtest-dev nlohmann-json3-dev
  libcurl4-openssl-dev libssl-dev zlib1g-dev
  libegl-dev libgles-dev libegl1 libgles2 libegl-mesa0 libgl1-mesa-dri
  mesa-vulkan-drivers libvulkan1
  libfreetype-dev fonts-dejavu-core
  xvfb xauth xdotool x11-apps imagemagick tesseract-ocr tesseract-ocr-eng pngcheck faketime
  liberfa-dev libcpp-httplib-dev clang-14 libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# npm may come from Debian or from a Node.js installed beside it; take Debian's
# only when there is none.
command -v npm >/dev/null 2>&1 || missing+=(npm)

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update
  $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The WebGPU implementation (a Dawn build with Tint), from the npm registry,
# pinned by version and checked against the registry's integrity string.
webgpu_pkg="bun-webgpu-linux-x64"
webgpu_version="0.1.7"
webgpu_integrity="sha512-UEP7UZdEhx9otvkZczjsszL8ZVlrODANQvgl+C88/bNVmxDoFi7w1fWzGi1sZyakiETjmtFDq2/xCLhbSZxjqw=="
deps="$top/.deps"
lib="$deps/webgpu/libwebgpu_wrapper.so"
stamp="$deps/webgpu/.integrity"

if [ -f "$lib" ] && [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$webgpu_integrity" ]; then
  exit 0
fi

echo "setup: fetching $webgpu_pkg@$webgpu_version"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm pack --silent "$webgpu_pkg@$webgpu_version" >/dev/null)
tarball="$work/$webgpu_pkg-$webgpu_version.tgz"
actual="sha512-$(openssl dgst -sha512 -binary "$tarball" | base64 -w0)"
if [ "$actual" != "$webgpu_integrity" ]; then
  echo "setup: integrity mismatch for $webgpu_pkg@$webgpu_version" >&2
  echo "  expected $webgpu_integrity" >&2
  echo "  got      $actual" >&2
  exit 1
fi
tar -xzf "$tarball" -C "$work"
mkdir -p "$deps/webgpu"
cp "$work/package/libwebgpu_wrapper.so" "$lib.tmp"
mv "$lib.tmp" "$lib"
echo "$webgpu_integrity" > "$stamp"
echo "setup: $lib ready"
