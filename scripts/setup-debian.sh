#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing need. Safe to run again: it only
# installs what is missing. Needs root (or sudo).
set -euo pipefail

packages=(
  cmake g++ clang clang-format libclang-rt-14-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine wine64 winbind locales ca-certificates python3
  iproute2 curl
  libssl-dev openssl
  krb5-kdc krb5-admin-server krb5-user libkrb5-dev pkg-config
  squid-openssl curl python3-gssapi
  microsocks dante-server gss-ntlmssp
  duktape-dev libcurl4-openssl-dev
  gsettings-desktop-schemas libglib2.0-bin python3-gi glib-networking gir1.2-glib-2.0
)
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup-debian: installing ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi

# Locales the Wine locale tests launch under; Wine falls back to en-US for ungenerated ones.
wanted_locales=(en_GB.UTF-8 fr_CA.UTF-8 de_DE.UTF-8)
regenerate=0
for name in "${wanted_locales[@]}"; do
  if ! locale -a 2>/dev/null | grep -qix "${name/UTF-8/utf8}"; then
    $sudo sed -i "s/^# *\(${name} UTF-8\)/\1/" /etc/locale.gen
    grep -q "^${name} UTF-8" /etc/locale.gen || echo "${name} UTF-8" | $sudo tee -a /etc/locale.gen >/dev/null
    regenerate=1
  fi
done
[ "$regenerate" -eq 0 ] || $sudo locale-gen >/dev/null
