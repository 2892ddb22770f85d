# Installs the Debian packages named in "$@" that are missing; sourced by scripts/test and scripts/run.

# A package counts as present only when it is installed now: a removed one whose configuration
# files remain reports "deinstall ok config-files".
package_installed() {
  [ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" = "install ok installed" ]
}

# sudo may be used when it needs no password, or when it can ask for one here and the user is
# allowed to use it.
sudo_usable() {
  command -v sudo >/dev/null 2>&1 || return 1
  sudo -n true >/dev/null 2>&1 && return 0
  [ -t 0 ] && sudo -v
}

ensure_packages() {
  local missing=() p
  for p in "$@"; do
    package_installed "$p" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local install="apt-get install -y --no-install-recommends ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if ! sudo_usable; then
      echo "Missing packages: ${missing[*]}" >&2
      echo "They cannot be installed from here (not root, and sudo is missing or may not be used); as root, run:" >&2
      echo "  apt-get update && $install" >&2
      return 1
    fi
    sudo="sudo"
  fi
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq || return 1
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# What the program needs to build; the tests and the benchmark need TEST_PACKAGES as well.
BUILD_PACKAGES=(cmake g++ make pkg-config qt6-base-dev libsodium-dev)
TEST_PACKAGES=(libgtest-dev libbenchmark-dev python3 python3-pyftpdlib)
