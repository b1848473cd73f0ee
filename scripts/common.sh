# Shared by scripts/run, scripts/test and scripts/bench: install what is missing.
set -euo pipefail

QV_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

qv_say() { printf '==> %s\n' "$*"; }
qv_die() { printf 'error: %s\n' "$*" >&2; exit 1; }

qv_install_deps() {
  local wanted missing=()
  wanted=$(grep -v -E '^\s*(#|$)' "$QV_ROOT/scripts/deps")
  for pkg in $wanted; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    qv_say "all Debian packages present"
    return 0
  fi
  qv_say "installing missing packages: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null 2>&1 || qv_die "packages are missing (${missing[*]}) and sudo is not available; run as root"
    sudo=(sudo)
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq || qv_die "apt-get update failed"
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" \
    || qv_die "apt-get install failed for: ${missing[*]}"
}

qv_build() {
  local preset="$1"
  cd "$QV_ROOT"
  qv_say "configuring (preset $preset)"
  cmake --preset "$preset" || qv_die "cmake configure failed"
  qv_say "building (preset $preset)"
  cmake --build --preset "$preset" || qv_die "build failed"
}
