#!/usr/bin/env bash
# Installs the Debian packages that building and testing Calmora need. Installs only what is missing,
# and refreshes the package lists once, only when something must be installed.
set -euo pipefail

packages=(
  build-essential cmake pkg-config clang-format mold
  clang-14 libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev
  libsqlite3-dev libsqlitecpp-dev sqlite3
  libcurl4-openssl-dev curl
  libcpp-httplib-dev
  libboost-dev
  libspdlog-dev
  libpugixml-dev
  libicu-dev
  libssl-dev openssl
  libx11-dev libxext-dev libxcb1-dev libxres-dev x11-utils x11-apps
  libglib2.0-dev
  xvfb xauth openbox
  qt6-base-dev qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools qt6-translations-l10n qt6-svg-dev qt6-charts-dev
  libqt6opengl6-dev
  fonts-noto-cjk fonts-noto-color-emoji
  chromium nodejs
  libglib2.0-bin gsettings-desktop-schemas
  xdg-utils desktop-file-utils
)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

if ((${#missing[@]} == 0)); then
  echo "install-deps: everything is installed"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
