# Installs the Debian packages named in "$@" that are missing; sourced by scripts/test and scripts/run.
ensure_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "Missing packages: ${missing[*]}" >&2
      echo "Neither root nor sudo is available here; as root, run:" >&2
      echo "  apt-get install ${missing[*]}" >&2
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
