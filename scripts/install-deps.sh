#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the program need.
set -euo pipefail
# libgensio-dev reaches serial ports across the network; ser2net serves ptys in its tests;
# socat plays a device that is unplugged and plugged in again in the recorder's tests.
# xdg-utils hands problem reports to the mail client; the fonts carry the Czech letters and
# the pictures of control characters; qt6-translations-l10n makes Qt's standard dialogs Czech.
# qt6-declarative-dev runs the scripts; libmodbus-dev is the Modbus master of their tests.
packages=(build-essential cmake ninja-build pkg-config qt6-base-dev qt6-serialport-dev
          qt6-declarative-dev xdg-utils fonts-dejavu-core fonts-symbola qt6-translations-l10n
          libgensio-dev ser2net libmodbus-dev socat)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
